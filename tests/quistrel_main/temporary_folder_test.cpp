#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "main/first_usable_log.h"
#include "main/temporary_folder.h"
#include "main_fixture.h"
#include "safe_append/open_for_append.h"
#include "support/owned_tree.h"

namespace quistrel::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr uid_t kAnotherUser = 65534;

void set_or_unset(const char* name, const std::optional<fs::path>& value) {
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

// A stand-in for /tmp: open to every user, with the sticky bit; and a home
// folder of the test's own.
class TemporaryFolderTest : public FolderTest {
protected:
    void SetUp() override {
        FolderTest::SetUp();
        if (const char* home = std::getenv("HOME")) saved_home = home;
        fs::create_directories(shared());
        fs::permissions(shared(), fs::perms::all | fs::perms::sticky_bit);
        fs::create_directories(home());
        fs::permissions(home(), fs::perms::owner_all);
        ::setenv("HOME", home().c_str(), 1);
        for (const char* variable : kVariables) ::unsetenv(variable);
    }
    void TearDown() override {
        for (const char* variable : kVariables) ::unsetenv(variable);
        set_or_unset("HOME", saved_home);
        FolderTest::TearDown();
    }

    static constexpr const char* kVariables[] = {"TMPDIR", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME"};

    fs::path shared() const { return folder / "shared"; }
    fs::path home() const { return folder / "home"; }
    static std::string own_name() { return "quistrel-" + std::to_string(::geteuid()); }
    fs::path own_folder() const { return shared() / own_name(); }
    fs::path cache_folder() const { return home() / ".cache" / "quistrel"; }

    fs::path make_folder(const std::string& name, fs::perms mode, uid_t owner) const {
        const auto made = folder / name;
        fs::create_directory(made);
        fs::permissions(made, mode);
        if (owner != ::geteuid()) {
            EXPECT_EQ(::chown(made.c_str(), owner, owner), 0);
        }
        return made;
    }

    static void expect_made_for_the_user_alone(const fs::path& made) {
        struct stat status {};
        ASSERT_EQ(::lstat(made.c_str(), &status), 0) << made;
        EXPECT_TRUE(S_ISDIR(status.st_mode)) << made;
        EXPECT_EQ(status.st_uid, ::geteuid()) << made;
        EXPECT_EQ(status.st_mode & 07777, 0700u) << made;
    }

    std::optional<fs::path> saved_home;
};

// TMPDIR, a runtime folder, a folder of the user's own in the shared one:
// the first that is the user's alone; each one passed over is named.
TEST_F(TemporaryFolderTest, TheFirstUsableChoiceOfTheUsersOwn) {
    const auto asked = make_folder("asked", fs::perms::owner_all, ::geteuid());
    const auto runtime = make_folder("runtime", fs::perms::owner_all, ::geteuid());
    const auto open_runtime = make_folder("open-runtime", fs::perms::all, ::geteuid());
    const auto sticky_tmpdir = make_folder("sticky", fs::perms::all | fs::perms::sticky_bit, ::geteuid());
    const auto linked = folder / "linked";
    fs::create_directory_symlink(asked, linked);
    const auto open_inner = open_runtime / "inner";
    fs::create_directory(open_inner);
    fs::permissions(open_inner, fs::perms::owner_all);
    const auto linked_open = folder / "linked-open";
    fs::create_directory_symlink(open_inner, linked_open);
    struct Row {
        const char* what;
        std::optional<fs::path> tmpdir;
        std::optional<fs::path> runtime;
        fs::path expected;
        std::vector<std::string> passed_over;
    };
    std::vector<Row> rows = {
        {"TMPDIR", asked, runtime, asked, {}},
        {"a relative TMPDIR", "asked", runtime, runtime, {"TMPDIR=\"asked\" passed over: not an absolute path"}},
        {"a shared TMPDIR", sticky_tmpdir, runtime, sticky_tmpdir / own_name(), {}},
        {"a TMPDIR others may write to without the sticky bit", open_runtime, runtime, runtime,
         {"the temporary folder is unknown: TMPDIR=" + open_runtime.string() +
          " passed over: other users may write to it"}},
        {"a missing TMPDIR", folder / "missing", runtime, runtime,
         {"the temporary folder is unknown: TMPDIR=" + (folder / "missing").string() +
          " passed over: No such file or directory"}},
        // The folder checked must be the folder used: a link of the user's
        // own is followed to a folder checked as any other, "/." after it
        // too, but no level on the way may be one that another user could
        // rename a folder into.
        {"a TMPDIR through a link of the user's", linked / ".", runtime, linked / ".", {}},
        {"a TMPDIR through a link into a folder others may write to", linked_open, runtime, runtime,
         {"the temporary folder is unknown: TMPDIR=" + linked_open.string() + " passed over: " +
          open_runtime.string() + ": other users may write to it"}},
        {"a TMPDIR climbing out of a link", linked / "..", runtime, runtime,
         {"the temporary folder is unknown: TMPDIR=" + (linked / "..").string() +
          " passed over: names a parent folder (\"..\")"}},
        {"a TMPDIR in a folder others may write to", open_inner, runtime, runtime,
         {"the temporary folder is unknown: TMPDIR=" + open_inner.string() + " passed over: " + open_runtime.string() +
          ": other users may write to it"}},
        {"a relative runtime folder", std::nullopt, "runtime", own_folder(),
         {"XDG_RUNTIME_DIR=\"runtime\" passed over: not an absolute path"}},
        {"a runtime folder others may write to", std::nullopt, open_runtime, own_folder(),
         {open_runtime.string() + " (XDG_RUNTIME_DIR) passed over: other users may write to it"}},
        {"neither", std::nullopt, std::nullopt, own_folder(), {}},
    };
    if (::geteuid() == 0) {
        // As root with another user's environment (sudo -E): their folders
        // are passed over; a shared one of theirs gets root's own name.
        const auto their_tmpdir = make_folder("their-tmpdir", fs::perms::owner_all, kAnotherUser);
        const auto their_runtime = make_folder("their-runtime", fs::perms::owner_all, kAnotherUser);
        const auto their_sticky = make_folder("their-sticky", fs::perms::all | fs::perms::sticky_bit, kAnotherUser);
        const auto their_link = folder / "their-link";
        fs::create_directory_symlink(asked, their_link);
        EXPECT_EQ(::lchown(their_link.c_str(), kAnotherUser, kAnotherUser), 0);
        rows.push_back({"another user's TMPDIR", their_tmpdir, runtime, runtime,
                        {"the temporary folder is unknown: TMPDIR=" + their_tmpdir.string() +
                         " passed over: belongs to another user"}});
        rows.push_back({"another user's runtime folder", std::nullopt, their_runtime, own_folder(),
                        {their_runtime.string() + " (XDG_RUNTIME_DIR) passed over: belongs to another user"}});
        // Its owner could rename the user's folder away and put another in.
        rows.push_back({"a shared TMPDIR of another user", their_sticky, runtime, runtime,
                        {"the temporary folder is unknown: TMPDIR=" + their_sticky.string() +
                         " passed over: belongs to another user"}});
        rows.push_back({"a TMPDIR through another user's link to the user's folder", their_link, runtime, runtime,
                        {"the temporary folder is unknown: TMPDIR=" + their_link.string() +
                         " passed over: a link of another user"}});
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        set_or_unset("TMPDIR", row.tmpdir);
        set_or_unset("XDG_RUNTIME_DIR", row.runtime);
        const auto chosen = user_temporary_folder(shared());
        ASSERT_TRUE(chosen.folder) << chosen.folder.error();
        EXPECT_EQ(*chosen.folder, row.expected);
        EXPECT_EQ(chosen.passed_over, row.passed_over);
    }
    expect_made_for_the_user_alone(own_folder());
    expect_made_for_the_user_alone(sticky_tmpdir / own_name());
    if (::geteuid() == 0) {
        EXPECT_TRUE(fs::is_empty(folder / "their-tmpdir"));
        EXPECT_TRUE(fs::is_empty(folder / "their-runtime"));
    }
}

// Whatever another user left at the folder's name in the shared folder is
// passed over, named with the reason, for a folder in the user's own cache.
TEST_F(TemporaryFolderTest, SomethingPlantedAtTheOwnFolderNameLeadsToTheCacheFolder) {
    struct Row {
        const char* what;
        void (*plant)(const fs::path& at, const fs::path& elsewhere);
        bool needs_root;
        const char* reason;
    };
    const std::vector<Row> rows = {
        {"another user's link to a folder of the user's",
         [](const fs::path& at, const fs::path& elsewhere) {
             fs::create_directory_symlink(elsewhere, at);
             EXPECT_EQ(::lchown(at.c_str(), kAnotherUser, kAnotherUser), 0);
         },
         true, "a link of another user"},
        {"a file", [](const fs::path& at, const fs::path&) { std::ofstream{at}; }, false, "not a folder"},
        {"a FIFO", [](const fs::path& at, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0); }, false,
         "not a folder"},
        {"a folder others may write to",
         [](const fs::path& at, const fs::path&) {
             fs::create_directory(at);
             fs::permissions(at, fs::perms::all);
         },
         false, "other users may write to it"},
        {"another user's folder",
         [](const fs::path& at, const fs::path&) {
             fs::create_directory(at);
             fs::permissions(at, fs::perms::owner_all);
             EXPECT_EQ(::chown(at.c_str(), kAnotherUser, kAnotherUser), 0);
         },
         true, "belongs to another user"},
    };
    const auto elsewhere = make_folder("elsewhere", fs::perms::owner_all, ::geteuid());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.needs_root && ::geteuid() != 0) continue;
        row.plant(own_folder(), elsewhere);
        const auto chosen = user_temporary_folder(shared());
        ASSERT_TRUE(chosen.folder) << chosen.folder.error();
        EXPECT_EQ(*chosen.folder, cache_folder());
        EXPECT_THAT(chosen.passed_over,
                    ElementsAre(own_folder().string() + " (for the user alone) passed over: " + row.reason));
        fs::remove_all(own_folder());
    }
    expect_made_for_the_user_alone(home() / ".cache");
    expect_made_for_the_user_alone(cache_folder());
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

// XDG_CACHE_HOME of the user's own is the cache folder; another user's is
// passed over for the effective user's own ~/.cache.
TEST_F(TemporaryFolderTest, TheCacheFolderIsTheEffectiveUsersOwn) {
    fs::remove_all(shared());
    const auto cache_home = make_folder("cache-home", fs::perms::owner_all, ::geteuid());
    ::setenv("XDG_CACHE_HOME", cache_home.c_str(), 1);
    auto chosen = user_temporary_folder(shared());
    ASSERT_TRUE(chosen.folder) << chosen.folder.error();
    EXPECT_EQ(*chosen.folder, cache_home / "quistrel");
    EXPECT_THAT(chosen.passed_over, ElementsAre(shared().string() + " (the shared temporary folder) passed over: "
                                                                    "No such file or directory"));
    if (::geteuid() != 0) return;
    const auto their_cache = make_folder("their-cache", fs::perms::owner_all, kAnotherUser);
    ::setenv("XDG_CACHE_HOME", their_cache.c_str(), 1);
    chosen = user_temporary_folder(shared());
    ASSERT_TRUE(chosen.folder) << chosen.folder.error();
    EXPECT_EQ(*chosen.folder, cache_folder());
    EXPECT_THAT(chosen.passed_over.back(),
                their_cache.string() + " (XDG_CACHE_HOME) passed over: not a place of the user's own");
    EXPECT_TRUE(fs::is_empty(their_cache));
}

// With the name in the shared folder taken, the cache folders count only
// when they are the user's own place and nobody else may write to any level
// of them: a missing XDG_CACHE_HOME in a shared folder is not made (a root
// run with a user's environment would leave it root's), a cache folder in a
// folder others may write to, another user's ~/.cache or a ~/.cache linked
// to a folder others may write to is passed over; the last choice is a new
// folder of an unguessable name in the shared folder, which nobody can take
// in advance.
TEST_F(TemporaryFolderTest, EachRefusedCacheFolderLeadsOnToTheNext) {
    std::ofstream{own_folder()};
    const auto open_cache_home = make_folder("open-cache-home", fs::perms::all, ::geteuid());
    fs::create_directory(open_cache_home / "quistrel");
    fs::permissions(open_cache_home / "quistrel", fs::perms::owner_all);
    const auto elsewhere = make_folder("elsewhere", fs::perms::all, ::geteuid());
    const auto home_cache = home() / ".cache";
    struct Row {
        const char* what;
        std::optional<fs::path> cache_home;
        std::function<void()> make_home_cache;
        std::string cache_home_passed_over;
        std::string home_cache_passed_over;
    };
    std::vector<Row> rows = {
        {"a missing XDG_CACHE_HOME in the shared folder", shared() / "a-cache", [] {},
         (shared() / "a-cache").string() + " (XDG_CACHE_HOME) passed over: not a place of the user's own", ""},
        {"XDG_CACHE_HOME others may write to", open_cache_home, [] {},
         (open_cache_home / "quistrel").string() + " (in XDG_CACHE_HOME) passed over: " + open_cache_home.string() +
             ": other users may write to it",
         ""},
        {"~/.cache a link to a folder others may write to", std::nullopt,
         [&] { fs::create_directory_symlink(elsewhere, home_cache); }, "",
         cache_folder().string() + " (in the user's cache folder) passed over: " + elsewhere.string() +
             ": other users may write to it"},
    };
    if (::geteuid() == 0) {
        rows.push_back({"another user's ~/.cache holding a folder of the user's", std::nullopt,
                        [&] {
                            fs::create_directories(cache_folder());
                            fs::permissions(cache_folder(), fs::perms::owner_all);
                            EXPECT_EQ(::chown(home_cache.c_str(), kAnotherUser, kAnotherUser), 0);
                        },
                        "",
                        cache_folder().string() + " (in the user's cache folder) passed over: " +
                            home_cache.string() + ": belongs to another user"});
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove_all(home_cache);
        row.make_home_cache();
        set_or_unset("XDG_CACHE_HOME", row.cache_home);
        const auto chosen = user_temporary_folder(shared());
        ASSERT_TRUE(chosen.folder) << chosen.folder.error();
        if (!row.cache_home_passed_over.empty()) {
            EXPECT_THAT(chosen.passed_over, ::testing::Contains(row.cache_home_passed_over));
        }
        if (row.home_cache_passed_over.empty()) {
            EXPECT_EQ(*chosen.folder, cache_folder());
            continue;
        }
        EXPECT_EQ(chosen.passed_over.back(), row.home_cache_passed_over);
        EXPECT_EQ(chosen.folder->parent_path(), shared());
        EXPECT_THAT(chosen.folder->filename().string(), ::testing::StartsWith(own_name() + "."));
        EXPECT_NE(chosen.folder->filename().string(), own_name() + ".XXXXXX");
        expect_made_for_the_user_alone(*chosen.folder);
    }
    EXPECT_FALSE(fs::exists(shared() / "a-cache"));
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

// As an ordinary user, the cache folder is reached through the links people
// have: root's on the way to the home (/home -> var/home), root's automount
// link (/u/<user> -> /nfs/<user>), ~/.cache a link of the user's to a folder
// of hers on another disk; the log lands where the folder really is, the
// same folder at every start. Another user's link, in the shared folder too,
// or the user's link into another user's folder, is passed over, and
// nothing is written where it points.
TEST_F(TemporaryFolderTest, TheCacheFolderIsReachedThroughTheLinksItMayBeTrustedThrough) {
    using telvoran::testing::OwnedTree;
    using telvoran::testing::Owner;
    const OwnedTree tree;
    const fs::path root = tree.root();
    const telvoran::testing::MachineLinks machine(tree);
    const fs::path& home = machine.home;
    const fs::path& nfs_home = machine.nfsHome;
    const fs::path& disk_cache = machine.cache;
    const fs::path& untouched = machine.untouched;
    const fs::path linked_home = tree.folder("var/home/linked", Owner::user, 0700);
    tree.link("var/home/linked/.cache", disk_cache, Owner::user);
    // The user's own name in the shared folder is taken: the cache folders
    // are tried.
    const fs::path shared_folder = tree.folder("tmp", Owner::root, 01777);
    const std::string own_name_there = "quistrel-" + std::to_string(OwnedTree::user());
    std::ofstream{shared_folder / own_name_there};
    const std::string taken = (shared_folder / own_name_there).string() + " (for the user alone) passed over: ";

    struct Row {
        const char* what;
        fs::path home;
        fs::path shared;
        // Where the log goes, as named and as it really is; a new folder in
        // the shared one when empty.
        fs::path chosen;
        fs::path really;
        std::vector<std::string> passed_over;
    };
    std::vector<Row> rows = {
        {"root's link on the way to the home", root / "home/user", shared_folder, root / "home/user/.cache/quistrel",
         home / ".cache/quistrel", {taken + "not a folder"}},
        {"root's automount link to the home", root / "u/user", shared_folder, root / "u/user/.cache/quistrel",
         nfs_home / ".cache/quistrel", {taken + "not a folder"}},
        {"~/.cache the user's link to a folder of hers elsewhere", linked_home, shared_folder,
         linked_home / ".cache/quistrel", disk_cache / "quistrel", {taken + "not a folder"}},
    };
    // Where a refused link points: nothing is written there.
    std::vector<fs::path> untouched_folders = {untouched};
    if (OwnedTree::anotherUserPossible()) {
        const fs::path lent_shared = tree.folder("lent-tmp", Owner::root, 01777);
        tree.link(fs::path("lent-tmp") / own_name_there, untouched, Owner::anotherUser);
        rows.push_back({"another user's link at the user's name in the shared folder, to her own folder", home,
                        lent_shared, home / ".cache/quistrel", home / ".cache/quistrel",
                        {(lent_shared / own_name_there).string() +
                         " (for the user alone) passed over: a link of another user"}});
        const fs::path theirs = tree.folder("theirs", Owner::anotherUser, 0755);
        const fs::path theirs_linked = tree.folder("var/home/theirs-linked", Owner::user, 0700);
        tree.link("var/home/theirs-linked/.cache", theirs, Owner::user);
        rows.push_back({"~/.cache the user's link into another user's folder", theirs_linked, shared_folder, {}, {},
                        {taken + "not a folder", (theirs_linked / ".cache/quistrel").string() +
                                                     " (in the user's cache folder) passed over: " + theirs.string() +
                                                     ": belongs to another user"}});
        untouched_folders.push_back(theirs);
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const auto chosen = telvoran::testing::textFromRestrictedChild(OwnedTree::asTheUser(), [&] {
            ::setenv("HOME", row.home.c_str(), 1);
            const auto choice = user_temporary_folder(row.shared, [](const fs::path& taken_folder, const auto& opened) {
                const auto log = safe_append::open_for_append_in(opened, taken_folder / "quistrel.log");
                if (log.fd < 0) return std::optional<std::string>(log.error);
                ::close(log.fd);
                return std::optional<std::string>();
            });
            std::string text = choice.folder ? choice.folder->string() : "none: " + choice.folder.error();
            for (const auto& line : choice.passed_over) text += "\n" + line;
            return text;
        });
        ASSERT_TRUE(chosen);
        std::vector<std::string> lines;
        std::istringstream text(*chosen);
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        ASSERT_FALSE(lines.empty());
        fs::path really = row.really;
        if (row.chosen.empty()) {
            EXPECT_THAT(lines.front(), ::testing::StartsWith((row.shared / own_name_there).string() + "."));
            really = lines.front();
        } else {
            EXPECT_EQ(lines.front(), row.chosen);
        }
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(really / "quistrel.log"))) << really;
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), row.passed_over);
    }
    for (const fs::path& left : untouched_folders) EXPECT_TRUE(fs::is_empty(left)) << left;
}

// With no choice left, not even a new folder in the shared one, the program
// ends with one line naming every folder tried.
TEST_F(TemporaryFolderTest, NoChoiceLeftNamesTheFoldersTried) {
    fs::remove_all(shared());
    std::ofstream{home() / ".cache"};
    ::setenv("TMPDIR", (folder / "missing").c_str(), 1);
    const auto chosen = user_temporary_folder(shared());
    ASSERT_FALSE(chosen.folder) << *chosen.folder;
    EXPECT_EQ(chosen.folder.error(), "no folder of the user's own for the log; tried: " + (folder / "missing").string() +
                                         ", " + shared().string() + ", " + cache_folder().string());
    EXPECT_EQ(chosen.passed_over.size(), 3u);
    EXPECT_EQ(chosen.passed_over.back(), cache_folder().string() + " (in the user's cache folder) passed over: " +
                                             (home() / ".cache").string() + ": not a folder");
}

// The folder checked is the folder written: renamed away between its check
// and the log's open, with another folder or a link to one put at its name,
// the log lands in the folder that was checked and nothing in the one put
// there.
TEST_F(TemporaryFolderTest, AFolderSwappedAfterItsCheckIsNeverWritten) {
    const auto elsewhere = make_folder("elsewhere", fs::perms::owner_all, ::geteuid());
    const auto moved = folder / "moved";
    struct Row {
        const char* what;
        void (*put)(const fs::path& at, const fs::path& elsewhere);
    };
    for (const Row& row : {
             Row{"another folder", [](const fs::path& at, const fs::path&) { fs::create_directory(at); }},
             Row{"a link to another folder",
                 [](const fs::path& at, const fs::path& to) { fs::create_directory_symlink(to, at); }},
         }) {
        SCOPED_TRACE(row.what);
        const auto checked = make_folder("checked", fs::perms::owner_all, ::geteuid());
        ::setenv("TMPDIR", checked.c_str(), 1);
        OpenedLog log;
        const auto chosen = user_temporary_folder(
            shared(), [&](const fs::path& at, const safe_append::FolderDescriptor& opened) -> std::optional<std::string> {
                fs::rename(at, moved);
                row.put(at, elsewhere);
                log = open_first_usable_log(at, opened, "quistrel");
                return std::nullopt;
            });
        ASSERT_GE(log.fd, 0) << log.refused_name.value_or("");
        EXPECT_EQ(::write(log.fd, "a line\n", 7), 7);
        ::close(log.fd);
        EXPECT_EQ(log.path, checked / "quistrel.log");
        EXPECT_EQ(read_file(moved / "quistrel.log"), "a line\n");
        EXPECT_TRUE(fs::is_empty(elsewhere));
        EXPECT_TRUE(fs::is_empty(checked));
        fs::remove_all(checked);
        fs::remove_all(moved);
    }
}

}  // namespace
}  // namespace quistrel::testing
