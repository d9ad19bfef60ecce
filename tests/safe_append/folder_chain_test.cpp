#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "safe_append/folder_chain.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using safe_append::FolderDescriptor;
using safe_append::OpenedFolder;
using telvoran::testing::TempFolder;

// What another process does just before the walk makes a level; nothing
// when empty.
std::function<void(int folder, const char* name)> beforeMakingALevel;

}  // namespace

// The walk's own mkdirat comes here first, so that a test can make the
// level in between, as another process may.
extern "C" int mkdirat(int folder, const char* name, mode_t mode) noexcept {
    if (beforeMakingALevel) {
        beforeMakingALevel(folder, name);
    }
    return static_cast<int>(::syscall(SYS_mkdirat, folder, name, mode));
}

namespace {

bool isClosed(int fd) { return ::fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

TEST(FolderDescriptorTest, AMoveAssignmentClosesTheDescriptorItReplaces) {
    FolderDescriptor held(::open("/", O_PATH | O_CLOEXEC));
    const int replaced = held.get();
    ASSERT_GE(replaced, 0);
    FolderDescriptor other(::open("/", O_PATH | O_CLOEXEC));
    const int taken = other.get();
    held = std::move(other);
    EXPECT_TRUE(isClosed(replaced));
    EXPECT_EQ(held.get(), taken);
    EXPECT_FALSE(other.valid());
}

// Another process may make a missing level between the walk's look and its
// own mkdirat: the walk goes on into what was made, checked as any level.
TEST(FolderWalkTest, ALevelMadeMeanwhileIsWalkedOnAndChecked) {
    const TempFolder folder;
    fs::permissions(folder.path(), fs::perms::owner_all);
    struct Row {
        const char* what;
        mode_t madeWith;
        std::string error;
    };
    for (const Row& row : {Row{"for the user alone", 0700, ""},
                           Row{"open to other users", 0777, "other users may write to it"}}) {
        SCOPED_TRACE(row.what);
        const fs::path level = folder.path() / "level";
        beforeMakingALevel = [&](int parent, const char* name) {
            ASSERT_EQ(::syscall(SYS_mkdirat, parent, name, 0700), 0);
            ASSERT_EQ(::fchmodat(parent, name, row.madeWith, 0), 0);
        };
        const OpenedFolder opened = safe_append::open_own_folder(level / "inner", {.make_missing = true});
        beforeMakingALevel = nullptr;
        if (row.error.empty()) {
            EXPECT_TRUE(opened.folder.valid()) << opened.error;
        } else {
            EXPECT_EQ(opened.error, level.string() + ": " + row.error);
            EXPECT_FALSE(fs::exists(level / "inner"));
        }
        fs::remove_all(level);
    }
}

}  // namespace
