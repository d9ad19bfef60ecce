#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "main/own_environment.h"
#include "main_fixture.h"
#include "support/owned_tree.h"
#include "support/restricted_child.h"

namespace quistrel::testing {
namespace {

namespace fs = std::filesystem;
using telvoran::testing::OwnedTree;
using telvoran::testing::Owner;

constexpr const char* kPlaceVariables[] = {"TMPDIR",          "XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "XDG_DATA_HOME",
                                           "XDG_CONFIG_HOME", "XDG_STATE_HOME",  "HOME"};

std::optional<std::string> value_of(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

// As root with a user's environment (sudo -E): what names the user's places
// is dropped, a shared TMPDIR of theirs included (the window toolkit would
// make root's folders in it); what root owns stays.
TEST(OwnEnvironmentTest, AnotherUsersPlacesAreDroppedAsAPlainSudoWould) {
    if (::geteuid() != 0) GTEST_SKIP() << "another user's folders need root to make";
    const auto folder = fs::temp_directory_path() / ("quistrel_own_environment_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const auto theirs = folder / "theirs";
    const auto shared = folder / "shared";
    const auto own = folder / "own";
    for (const auto& made : {theirs, shared, own}) fs::create_directory(made);
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    ASSERT_EQ(::chown(shared.c_str(), 65534, 65534), 0);
    const auto saved_home = value_of("HOME");

    ::setenv("TMPDIR", shared.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", theirs.c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (theirs / ".cache").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (own / "config").c_str(), 1);
    ::setenv("HOME", theirs.c_str(), 1);
    keep_to_own_places();
    EXPECT_EQ(value_of("TMPDIR"), std::nullopt);
    EXPECT_EQ(value_of("XDG_RUNTIME_DIR"), std::nullopt);
    EXPECT_EQ(value_of("XDG_CACHE_HOME"), std::nullopt);
    EXPECT_EQ(value_of("XDG_CONFIG_HOME"), (own / "config").string());
    EXPECT_EQ(value_of("HOME"), std::string(::getpwuid(0)->pw_dir));

    for (const char* variable : {"TMPDIR", "XDG_CONFIG_HOME"}) ::unsetenv(variable);
    if (saved_home) ::setenv("HOME", saved_home->c_str(), 1);
    fs::remove_all(folder);
}

// A shared sticky TMPDIR of root's, such as /tmp, stays for every user: only
// per-user names are made there. Run as an ordinary user, so that root's is
// not the user's own.
TEST(OwnEnvironmentTest, RootsSharedTmpdirStaysForAnOrdinaryUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
    const auto folder = fs::temp_directory_path() / ("quistrel_roots_tmpdir_" + std::to_string(::getpid()));
    const auto roots = folder / "shared";
    fs::create_directories(roots);
    fs::permissions(folder, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(roots, fs::perms::all | fs::perms::sticky_bit);
    const int kept = telvoran::testing::runInRestrictedChild({}, [&] {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
            ::setresuid(65534, 65534, 65534) != 0) {
            return 2;
        }
        ::setenv("TMPDIR", roots.c_str(), 1);
        keep_to_own_places();
        return value_of("TMPDIR") == roots.string() ? 0 : 1;
    });
    EXPECT_EQ(kept, 0);
    fs::remove_all(folder);
}

// A HOME or XDG folder in a folder every user shares (HOME=/tmp) would let
// the window toolkit write into ".cache" there, which another user may
// have made first: such a variable goes as another user's does. A shared
// TMPDIR stays: only per-user names are made in it.
TEST(OwnEnvironmentTest, ASharedStickyFolderIsNoHomeNorXdgFolder) {
    const auto folder = fs::temp_directory_path() / ("quistrel_shared_environment_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::all | fs::perms::sticky_bit);
    const auto saved_home = value_of("HOME");
    const passwd* entry = ::getpwuid(::geteuid());
    ASSERT_NE(entry, nullptr);

    ::setenv("TMPDIR", folder.c_str(), 1);
    ::setenv("HOME", folder.c_str(), 1);
    ::setenv("XDG_CACHE_HOME", folder.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    keep_to_own_places();
    // The password database's home, unless it is none of the user's own
    // (nobody's /nonexistent).
    struct stat home_status {};
    const bool own_home = ::stat(entry->pw_dir, &home_status) == 0 && home_status.st_uid == ::geteuid();
    EXPECT_EQ(value_of("TMPDIR"), folder.string());
    EXPECT_EQ(value_of("HOME"), own_home ? std::optional<std::string>(entry->pw_dir) : std::nullopt);
    EXPECT_EQ(value_of("XDG_CACHE_HOME"), std::nullopt);
    EXPECT_EQ(value_of("XDG_CONFIG_HOME"), std::nullopt);

    ::unsetenv("TMPDIR");
    if (saved_home) ::setenv("HOME", saved_home->c_str(), 1);
    fs::remove_all(folder);
}

// What keep_to_own_places writes on standard error.
std::string said_while_keeping_to_own_places() {
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0) return "no pipe";
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(ends[1], STDERR_FILENO);
    ::close(ends[1]);
    keep_to_own_places();
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::string said;
    char buffer[4096];
    for (ssize_t length; (length = ::read(ends[0], buffer, sizeof buffer)) > 0;) {
        said.append(buffer, static_cast<std::size_t>(length));
    }
    ::close(ends[0]);
    return said;
}

// The environment the window toolkit and the library see names only places
// the folder walk accepts, each link on the way judged as the walk judges
// it, never by where it leads: a link another user owns is refused wherever
// it points now, since he may point it elsewhere before the toolkit
// resolves it again. Links the walk trusts stay, and so does a missing
// folder that only the user could make. Each row runs in a child of its
// own: as the user (an ordinary one when the test runs as root), or as
// root with a user's environment.
TEST(OwnEnvironmentTest, OnlyPlacesTheWalkAcceptsAreHandedOn) {
    const OwnedTree tree;
    const telvoran::testing::MachineLinks machine(tree);
    const fs::path shared = tree.folder("tmp", Owner::root, 01777);
    const fs::path linked_home = tree.folder("var/home/linked", Owner::user, 0700);
    const fs::path linked_cache = tree.link("var/home/linked/.cache", machine.cache, Owner::user);
    struct Row {
        const char* what;
        bool as_root;
        const char* variable;
        fs::path value;
        // Unset when nullopt.
        std::optional<std::string> handed_on;
        std::string said;
    };
    const bool another_user = OwnedTree::anotherUserPossible();
    const std::string shared_refused = another_user ? "belongs to another user" : "other users may write to it";
    std::vector<Row> rows = {
        {"HOME through root's link on the way", false, "HOME", tree.root() / "home/user",
         (tree.root() / "home/user").string(), ""},
        {"XDG_CACHE_HOME the user's link to a folder of hers elsewhere", false, "XDG_CACHE_HOME", linked_cache,
         linked_cache.string(), ""},
        {"a missing XDG_DATA_HOME in her home", false, "XDG_DATA_HOME", machine.home / ".local/share",
         (machine.home / ".local/share").string(), ""},
        {"XDG_DATA_HOME the shared folder", false, "XDG_DATA_HOME", shared, std::nullopt,
         "quistrel: " + shared.string() + " (XDG_DATA_HOME) passed over: " + shared_refused + "\n"},
        {"a missing XDG_DATA_HOME in the shared folder", false, "XDG_DATA_HOME", shared / "data", std::nullopt,
         "quistrel: " + (shared / "data").string() + " (XDG_DATA_HOME) passed over: " + shared.string() + ": " +
             shared_refused + ", so nothing is made in it\n"},
        {"a relative XDG_CONFIG_HOME", false, "XDG_CONFIG_HOME", "config", std::nullopt, ""},
    };
    if (another_user) {
        const fs::path roots = tree.folder("roots", Owner::root, 0700);
        const fs::path roots_shared = tree.folder("roots-tmp", Owner::root, 01777);
        const fs::path theirs_to_tmpdir = tree.link("tmp/her-tmpdir", machine.data, Owner::anotherUser);
        const fs::path theirs_to_cache = tree.link("tmp/her-cache", machine.cache, Owner::anotherUser);
        const fs::path theirs_to_home = tree.link("tmp/her-home", machine.home, Owner::anotherUser);
        const fs::path theirs_to_roots = tree.link("tmp/roots-home", roots, Owner::anotherUser);
        const fs::path users_to_shared = tree.link("tmp/user-tmpdir", roots_shared, Owner::user);
        const fs::path users_to_roots = tree.link("tmp/user-runtime", roots, Owner::user);
        rows.insert(rows.end(), {
            {"TMPDIR another user's link to her folder", false, "TMPDIR", theirs_to_tmpdir, std::nullopt, ""},
            {"XDG_CACHE_HOME another user's link to her cache", false, "XDG_CACHE_HOME", theirs_to_cache,
             std::nullopt, ""},
            // Nobody's home in the password database (/nonexistent) is
            // no place of its own either.
            {"HOME another user's link to her home", false, "HOME", theirs_to_home, std::nullopt, ""},
            {"root's HOME another user's link to a folder of root's", true, "HOME", theirs_to_roots,
             std::string(::getpwuid(0)->pw_dir), ""},
            {"root's TMPDIR the user's link to a shared folder of root's", true, "TMPDIR", users_to_shared,
             std::nullopt, ""},
            {"root's XDG_RUNTIME_DIR the user's link to a folder of root's", true, "XDG_RUNTIME_DIR", users_to_roots,
             std::nullopt, ""},
        });
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const auto seen = telvoran::testing::textFromRestrictedChild(
            row.as_root ? telvoran::testing::ChildLimits{} : OwnedTree::asTheUser(), [&] {
                for (const char* variable : kPlaceVariables) ::unsetenv(variable);
                ::setenv(row.variable, row.value.c_str(), 1);
                const std::string said = said_while_keeping_to_own_places();
                const char* value = std::getenv(row.variable);
                return (value != nullptr ? std::string("set: ") + value : std::string("unset")) + "\n" + said;
            });
        ASSERT_TRUE(seen);
        const std::string expected = row.handed_on ? "set: " + *row.handed_on : "unset";
        EXPECT_EQ(*seen, expected + "\n" + row.said);
    }
    EXPECT_TRUE(fs::is_empty(machine.untouched));
}

// A start over and over while another user flips his link, TMPDIR, as fast
// as he can between a folder of the runner's own and one of his, where what
// the window toolkit makes in TMPDIR ("runtime-<user>") must never land. A
// value judged by where the link led once lets the toolkit, which resolves
// it again, follow the link there; the walk refuses his link wherever it
// points. As an ordinary user beside another one, and as root with a user's
// environment, the user's link flipped between root's shared sticky folder
// and one of hers.
TEST(OwnEnvironmentTest, ALinkFlippedDuringTheStartNeverLeadsTheToolkitAway) {
    if (!OwnedTree::anotherUserPossible()) GTEST_SKIP() << "another user's links need root to make";
    const OwnedTree tree;
    tree.folder("tmp", Owner::root, 01777);
    struct Row {
        const char* what;
        bool as_root;
        Owner flipper;
        fs::path own;
        fs::path never_written;
    };
    const Row rows[] = {
        {"an ordinary user, another user's link", false, Owner::anotherUser,
         tree.folder("hers", Owner::user, 0700), tree.folder("his", Owner::anotherUser, 0777)},
        {"root, the user's link", true, Owner::user, tree.folder("roots-tmp", Owner::root, 01777),
         tree.folder("users", Owner::user, 0700)},
    };
    constexpr int kStarts = 300;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const fs::path link =
            tree.link(fs::path("tmp") / (row.as_root ? "roots-link" : "users-link"), row.own, row.flipper);
        const uid_t flipper_id = row.flipper == Owner::user ? OwnedTree::user() : 65533;
        const pid_t flipper = ::fork();
        ASSERT_GE(flipper, 0);
        if (flipper == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setresgid(flipper_id, flipper_id, flipper_id) != 0 ||
                ::setresuid(flipper_id, flipper_id, flipper_id) != 0) {
                ::_exit(2);
            }
            // Bounded, should the test never end it.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            const fs::path next = link.string() + ".next";
            for (bool theirs = true; std::chrono::steady_clock::now() < end; theirs = !theirs) {
                ::unlink(next.c_str());
                if (::symlink((theirs ? row.never_written : row.own).c_str(), next.c_str()) != 0 ||
                    ::rename(next.c_str(), link.c_str()) != 0) {
                    ::_exit(3);
                }
            }
            ::_exit(0);
        }
        const int started = telvoran::testing::runInRestrictedChild(
            row.as_root ? telvoran::testing::ChildLimits{} : OwnedTree::asTheUser(), [&] {
                for (const char* variable : kPlaceVariables) ::unsetenv(variable);
                const std::string runtime_name = "runtime-" + std::to_string(::geteuid());
                for (int start = 0; start < kStarts; ++start) {
                    ::setenv("TMPDIR", link.c_str(), 1);
                    keep_to_own_places();
                    // What the window toolkit makes where TMPDIR leads,
                    // once it looks.
                    if (const char* handed_on = std::getenv("TMPDIR")) {
                        ::mkdir((fs::path(handed_on) / runtime_name).c_str(), 0700);
                    }
                }
                return 0;
            });
        int status = 0;
        const bool still_flipping = ::waitpid(flipper, &status, WNOHANG) == 0;
        ::kill(flipper, SIGKILL);
        ::waitpid(flipper, &status, 0);
        EXPECT_TRUE(still_flipping) << "the flipper ended early";
        EXPECT_EQ(started, 0);
        EXPECT_TRUE(fs::is_empty(row.never_written));
    }
}

}  // namespace
}  // namespace quistrel::testing
