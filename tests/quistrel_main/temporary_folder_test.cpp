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
using ::testing::HasSubstr;

constexpr uid_t kAnotherUser = 65534;

void set_or_unset(const char* name, const std::optional<fs::path>& value) {
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

// A stand-in for /tmp: open to every user, with the sticky bit.
class TemporaryFolderTest : public FolderTest {
protected:
    void SetUp() override {
        FolderTest::SetUp();
        fs::create_directories(shared());
        fs::permissions(shared(), fs::perms::all | fs::perms::sticky_bit);
    }
    void TearDown() override {
        ::unsetenv("TMPDIR");
        ::unsetenv("XDG_RUNTIME_DIR");
        FolderTest::TearDown();
    }

    fs::path shared() const { return folder / "shared"; }
    fs::path own_folder() const { return shared() / ("quistrel-" + std::to_string(::geteuid())); }

    fs::path make_folder(const std::string& name, fs::perms mode, uid_t owner) const {
        const auto made = folder / name;
        fs::create_directory(made);
        fs::permissions(made, mode);
        if (owner != ::geteuid()) {
            EXPECT_EQ(::chown(made.c_str(), owner, owner), 0);
        }
        return made;
    }
};

// TMPDIR as the user asked for it; else a runtime folder of the user's own;
// else a folder of the user's own in the shared one, made for the user alone.
TEST_F(TemporaryFolderTest, TheFirstUsableChoiceOfTheUsersOwn) {
    const auto asked = make_folder("asked", fs::perms::owner_all, ::geteuid());
    const auto runtime = make_folder("runtime", fs::perms::owner_all, ::geteuid());
    const auto open_runtime = make_folder("open-runtime", fs::perms::all, ::geteuid());
    struct Row {
        const char* what;
        std::optional<fs::path> tmpdir;
        std::optional<fs::path> runtime;
        fs::path expected;
    };
    std::vector<Row> rows = {
        {"TMPDIR", asked, runtime, asked},
        {"a relative TMPDIR", "asked", runtime, runtime},
        {"a relative runtime folder", std::nullopt, "runtime", own_folder()},
        {"a runtime folder others may write to", std::nullopt, open_runtime, own_folder()},
        {"neither", std::nullopt, std::nullopt, own_folder()},
    };
    if (::geteuid() == 0) {
        rows.push_back({"another user's runtime folder", std::nullopt,
                        make_folder("their-runtime", fs::perms::owner_all, kAnotherUser), own_folder()});
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        set_or_unset("TMPDIR", row.tmpdir);
        set_or_unset("XDG_RUNTIME_DIR", row.runtime);
        const auto chosen = user_temporary_folder(shared());
        ASSERT_TRUE(chosen) << chosen.error();
        EXPECT_EQ(*chosen, row.expected);
    }
    struct stat made {};
    ASSERT_EQ(::lstat(own_folder().c_str(), &made), 0);
    EXPECT_TRUE(S_ISDIR(made.st_mode));
    EXPECT_EQ(made.st_uid, ::geteuid());
    EXPECT_EQ(made.st_mode & 07777, 0700u);
}

// Whatever another user left at the folder's name in the shared folder is
// never used; the program then ends, saying why.
TEST_F(TemporaryFolderTest, SomethingPlantedAtTheOwnFolderNameIsRefused) {
    ::unsetenv("TMPDIR");
    ::unsetenv("XDG_RUNTIME_DIR");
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
        ASSERT_FALSE(chosen) << *chosen;
        EXPECT_EQ(chosen.error(), own_folder().string() + ": " + row.reason);
        fs::remove_all(own_folder());
    }
    fs::remove_all(shared());
    const auto chosen = user_temporary_folder(shared());
    ASSERT_FALSE(chosen);
    EXPECT_THAT(chosen.error(), HasSubstr("No such file or directory"));
}

}  // namespace
}  // namespace quistrel::testing
