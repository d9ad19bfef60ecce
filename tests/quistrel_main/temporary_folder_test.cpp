#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "main/temporary_folder.h"
#include "main_fixture.h"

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
        rows.push_back({"another user's TMPDIR", their_tmpdir, runtime, runtime,
                        {"the temporary folder is unknown: TMPDIR=" + their_tmpdir.string() +
                         " passed over: belongs to another user"}});
        rows.push_back({"another user's runtime folder", std::nullopt, their_runtime, own_folder(),
                        {their_runtime.string() + " (XDG_RUNTIME_DIR) passed over: belongs to another user"}});
        rows.push_back({"a shared TMPDIR of another user", their_sticky, runtime, their_sticky / own_name(), {}});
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
        {"a link to a folder", [](const fs::path& at, const fs::path& elsewhere) { fs::create_directory_symlink(elsewhere, at); },
         false, "not a folder"},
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
    EXPECT_THAT(chosen.passed_over, ElementsAre(HasSubstr(own_folder().string() + " (for the user alone) passed over: "
                                                                                  "No such file or directory")));
    if (::geteuid() != 0) return;
    const auto their_cache = make_folder("their-cache", fs::perms::owner_all, kAnotherUser);
    ::setenv("XDG_CACHE_HOME", their_cache.c_str(), 1);
    chosen = user_temporary_folder(shared());
    ASSERT_TRUE(chosen.folder) << chosen.folder.error();
    EXPECT_EQ(*chosen.folder, cache_folder());
    EXPECT_THAT(chosen.passed_over.back(), their_cache.string() + " (XDG_CACHE_HOME) passed over: belongs to another user");
    EXPECT_TRUE(fs::is_empty(their_cache));
}

// With no choice left, the program ends with one line naming every folder
// tried.
TEST_F(TemporaryFolderTest, NoChoiceLeftNamesTheFoldersTried) {
    fs::remove_all(shared());
    std::ofstream{home() / ".cache"};
    ::setenv("TMPDIR", (folder / "missing").c_str(), 1);
    const auto chosen = user_temporary_folder(shared());
    ASSERT_FALSE(chosen.folder) << *chosen.folder;
    EXPECT_EQ(chosen.folder.error(), "no folder of the user's own for the log; tried: " + (folder / "missing").string() +
                                         ", " + own_folder().string() + ", " + cache_folder().string());
    EXPECT_EQ(chosen.passed_over.size(), 3u);
    EXPECT_THAT(chosen.passed_over.back(), HasSubstr(cache_folder().string() + " (in the user's cache folder) passed over: cannot be made"));
}

}  // namespace
}  // namespace quistrel::testing
