#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "main/own_environment.h"
#include "main_fixture.h"
#include "support/restricted_child.h"

namespace quistrel::testing {
namespace {

namespace fs = std::filesystem;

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
    EXPECT_EQ(value_of("TMPDIR"), folder.string());
    EXPECT_EQ(value_of("HOME"), std::string(entry->pw_dir));
    EXPECT_EQ(value_of("XDG_CACHE_HOME"), std::nullopt);
    EXPECT_EQ(value_of("XDG_CONFIG_HOME"), std::nullopt);

    ::unsetenv("TMPDIR");
    if (saved_home) ::setenv("HOME", saved_home->c_str(), 1);
    fs::remove_all(folder);
}

}  // namespace
}  // namespace quistrel::testing
