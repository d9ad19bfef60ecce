// The log open both the library and the updater use, and the read of the
// log's copy: what another user may plant at a log's name in a shared folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "safe_append/open_for_append.h"
#include "safe_append/open_for_reading.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using telvoran::testing::readFile;
using telvoran::testing::TempFolder;

class SharedLogOpenTest : public ::testing::Test {
protected:
    fs::path logPath() const { return folder.path() / "log.txt"; }

    TempFolder folder;
    // One of the user's own files that a planted name may lead to.
    const fs::path profile = folder.write("profile", "the user's own text\n");
};

// A hard link to the user's own file (the kernel's guard off, or the file
// in a folder the planter may write) and a FIFO with a reader waiting, which
// a non-blocking open does not refuse by itself.
TEST_F(SharedLogOpenTest, AppendRefusesAHardLinkAndAFifoWithAReader) {
    int reader = -1;
    struct Row {
        const char* what;
        std::function<void()> plant;
        const char* reason;
    };
    const std::vector<Row> rows = {
        {"a hard link to the user's own file", [&] { fs::create_hard_link(profile, logPath()); }, "has other links"},
        {"a FIFO with a reader waiting",
         [&] {
             ASSERT_EQ(::mkfifo(logPath().c_str(), 0600), 0);
             reader = ::open(logPath().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
             ASSERT_GE(reader, 0);
         },
         "not a regular file"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove(logPath());
        row.plant();
        const auto opened = safe_append::open_for_append(logPath());
        EXPECT_EQ(opened.fd, -1);
        EXPECT_EQ(opened.error, logPath().string() + ": " + row.reason);
        if (opened.fd >= 0) {
            ::close(opened.fd);
        }
    }
    if (reader >= 0) {
        char byte = 0;
        EXPECT_LE(::read(reader, &byte, 1), 0);
        ::close(reader);
    }
    EXPECT_EQ(readFile(profile), "the user's own text\n");
}

// The log's copy reads only the log the library made: nothing that would
// block, never end or belong to somebody else.
TEST_F(SharedLogOpenTest, ReadingTakesOnlyARegularFileOfTheUsersOwnWithOneLink) {
    struct Row {
        const char* what;
        std::function<void()> plant;
        const char* reason;
    };
    std::vector<Row> rows = {
        {"nothing", [] {}, "No such file or directory"},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", logPath()); }, "Too many levels of symbolic links"},
        {"a link to the user's own file", [&] { fs::create_symlink(profile, logPath()); },
         "Too many levels of symbolic links"},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(logPath().c_str(), 0600), 0); }, "not a regular file"},
        {"a folder", [&] { fs::create_directory(logPath()); }, "not a regular file"},
        {"a hard link to the user's own file", [&] { fs::create_hard_link(profile, logPath()); }, "has other links"},
    };
    if (::geteuid() == 0) {
        rows.push_back({"another user's file",
                        [&] {
                            folder.write("log.txt", "theirs\n");
                            ASSERT_EQ(::chown(logPath().c_str(), 65534, 65534), 0);
                        },
                        "belongs to another user"});
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove_all(logPath());
        row.plant();
        const auto opened = safe_append::open_for_reading(logPath());
        EXPECT_EQ(opened.fd, -1);
        EXPECT_EQ(opened.error, logPath().string() + ": " + row.reason);
        if (opened.fd >= 0) {
            ::close(opened.fd);
        }
    }

    fs::remove_all(logPath());
    folder.write("log.txt", "a line\n");
    const auto opened = safe_append::open_for_reading(logPath());
    ASSERT_GE(opened.fd, 0) << opened.error;
    EXPECT_EQ(opened.size, 7u);
    EXPECT_TRUE(opened.error.empty());
    ::close(opened.fd);
}

} // namespace
