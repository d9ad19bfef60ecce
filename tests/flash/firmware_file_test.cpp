// The firmware file slot: one file at m_fwFilePath, and the image loaded
// from it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_log_capture.h"
#include "flash/firmware_file.h"
#include "support/debug_capture.h"
#include "support/restricted_child.h"
#include "support/temp_folder.h"

namespace {

using namespace VideoConsoleCore;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using telvoran::testing::DebugCapture;
using telvoran::testing::TempFolder;

// Larger than any file the tests load, so size never decides a case that uses it.
constexpr uint64_t kAnySize = 1u << 20;

// A bare core with no card. TearDown closes the file so no handle outlives a test.
class FirmwareFile : public ::testing::Test {
protected:
    void TearDown() override { core.closeFirmwareFile(); }

    VideoConsoleCoreImp core;
    TempFolder folder;
    DebugCapture debug;
};

TEST_F(FirmwareFile, LoadsTheWholeFileFollowedByAZeroByte) {
    core.m_fwFilePath = folder.write("image.bin", "abc");

    ASSERT_TRUE(core.loadFirmwareFile(kAnySize));

    // g_FileString holds the 3 file bytes and a trailing 0, while g_dwRead counts only the 3.
    EXPECT_THAT(g_FileString, ElementsAre('a', 'b', 'c', 0));
    EXPECT_EQ(g_dwRead, 3u);
    EXPECT_NE(core.m_hFwFile, kNoFirmwareFile) << "the file stays open after a load";
    EXPECT_EQ(debug.text(), "FileSize READ = [0] [3]\n");
}

TEST_F(FirmwareFile, RefusedLoadsLeaveNoImageAndNoFile) {
    const auto sysfsFile = std::filesystem::path("/sys/devices/system/cpu/online");
    struct Case {
        std::string name;
        std::filesystem::path path;
        uint64_t maxSize;
    };
    const Case cases[] = {
        {"missing file", folder.path() / "absent.bin", kAnySize},
        {"larger than the maximum", folder.write("big.bin", "abcd"), 3},
        {"a folder", folder.path(), kAnySize},
        // Claims a page, holds a few bytes: cannot be read whole.
        {"short read", sysfsFile, kAnySize},
    };
    std::error_code noSysfs;
    // The sysfs case needs file_size to report more than the few bytes the file holds, so it is
    // skipped where that check fails.
    const bool sysfsUsable = std::filesystem::file_size(sysfsFile, noSysfs) > 0 && !noSysfs;
    for (const Case& c : cases) {
        if (c.path == sysfsFile && !sysfsUsable) {
            continue;
        }
        SCOPED_TRACE(c.name);
        // A good load comes first, so each case also shows that a refused load drops what an
        // earlier load left.
        core.m_fwFilePath = folder.write("earlier.bin", "earlier image");
        ASSERT_TRUE(core.loadFirmwareFile(kAnySize));
        core.m_fwFilePath = c.path;

        EXPECT_FALSE(core.loadFirmwareFile(c.maxSize));

        EXPECT_TRUE(g_FileString.empty()) << "the earlier image is dropped too";
        EXPECT_EQ(g_dwRead, 0u);
        EXPECT_EQ(core.m_hFwFile, kNoFirmwareFile);
    }
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "absent.bin")) << "reading never creates the file";
}

TEST_F(FirmwareFile, OpenFailureIsAnHresultOfTheSystemError) {
    core.m_fwFilePath = folder.path() / "absent.bin";
    // Mode 1 opens for reading. A failure returns hresultFromError of the errno, and the file is
    // not created.
    EXPECT_EQ(core.openFirmwareFile(1), hresultFromError(ENOENT));
    EXPECT_EQ(static_cast<uint32_t>(hresultFromError(ENOENT)), 0x80070002u);
    EXPECT_EQ(core.m_hFwFile, kNoFirmwareFile);
    EXPECT_FALSE(std::filesystem::exists(core.m_fwFilePath));
    EXPECT_EQ(debug.text(), "");
}

TEST_F(FirmwareFile, OpenWhileOpenKeepsTheFirstFile) {
    core.m_fwFilePath = folder.write("first.bin", "first");
    ASSERT_EQ(core.openFirmwareFile(1), 0);
    const int first = core.m_hFwFile;
    core.m_fwFilePath = folder.write("second.bin", "second");

    // A second open while a file is open returns 0 but keeps the first handle, so reads still come
    // from the first file.
    EXPECT_EQ(core.openFirmwareFile(1), 0);

    EXPECT_EQ(core.m_hFwFile, first);
    std::string read(8, '\0');
    const uint32_t count = core.readFileData(std::span(reinterpret_cast<uint8_t*>(read.data()), read.size()));
    EXPECT_EQ(read.substr(0, count), "first");
}

TEST_F(FirmwareFile, CloseDropsImageAndFileAndCanBeRepeated) {
    core.m_fwFilePath = folder.write("image.bin", "abc");
    ASSERT_TRUE(core.loadFirmwareFile(kAnySize));

    EXPECT_EQ(core.closeFirmwareFile(), 0);
    EXPECT_TRUE(g_FileString.empty());
    EXPECT_EQ(core.m_hFwFile, kNoFirmwareFile);
    // Closing empties the image and the handle but leaves g_dwRead at the last load's 3 bytes.
    EXPECT_EQ(g_dwRead, 3u) << "closing keeps the length of the last load";
    EXPECT_EQ(core.closeFirmwareFile(), 0);
}

// With no file open, read and write both return 0 and read leaves the buffer as it was.
TEST_F(FirmwareFile, NoOpenFileMovesNothing) {
    uint8_t buffer[4] = {1, 2, 3, 4};
    EXPECT_EQ(core.readFileData(buffer), 0u);
    EXPECT_THAT(buffer, ElementsAre(1, 2, 3, 4));
    EXPECT_EQ(core.writeFileData(buffer), 0u);
}

TEST_F(FirmwareFile, WritingReplacesTheFile) {
    core.m_fwFilePath = folder.write("out.bin", "old content");
    ASSERT_EQ(core.openFirmwareFile(0), 0);
    // Mode 0 truncates: the logged size is already 0 right after the open.
    EXPECT_EQ(debug.text(), "FileSize WRITE = [0] [0]\n");
    const uint8_t data[] = {'n', 'e', 'w'};

    EXPECT_EQ(core.writeFileData(data), 3u);
    core.closeFirmwareFile();

    EXPECT_EQ(telvoran::testing::readFile(core.m_fwFilePath), "new");
}

TEST_F(FirmwareFile, FullDiskIsToldInTheFileLogOnly) {
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    telvoran::testing::FileLogCapture fileLog(core);
    core.m_fwFilePath = "/dev/full";
    ASSERT_EQ(core.openFirmwareFile(0), 0);
    debug.clear();
    const uint8_t data[] = {1, 2, 3};

    // The write fails for lack of space and returns 0. The long message goes only to the file log,
    // not to the console.
    EXPECT_EQ(core.writeFileData(data), 0u);

    EXPECT_EQ(fileLog.text(),
              "error The disk containing dump file has run out of space, so the dump filter has been stopped.\r\n\r\n"
              "You must set a new dump file name or restart the graph to clear this filter error.\n");
    EXPECT_EQ(debug.text(), "");
}

// The path names a pipe whose reader goes away before the write: the write
// fails, and the caller, SIGPIPE at its default, lives on.
TEST_F(FirmwareFile, APipeNobodyReadsFailsTheWriteAndRaisesNoSignal) {
    core.m_fwFilePath = folder.path() / "pipe";
    ASSERT_EQ(::mkfifo(core.m_fwFilePath.c_str(), 0600), 0);
    // Runs in a child, so if the write raised SIGPIPE at its default action only the child would
    // die and the result would not be 0. Return codes 2 and 3 tell a setup failure apart from a
    // write that claimed success.
    const int result = telvoran::testing::runInRestrictedChild({}, [&] {
        std::signal(SIGPIPE, SIG_DFL);
        // A nonblocking reader lets the open for writing below go ahead at once; closing the
        // reader then leaves the pipe with no reader.
        const int reader = ::open(core.m_fwFilePath.c_str(), O_RDONLY | O_NONBLOCK);
        if (reader < 0 || core.openFirmwareFile(0) != 0) {
            return 2;
        }
        ::close(reader);
        const uint8_t data[] = {1, 2, 3};
        return core.writeFileData(data) == 0 ? 0 : 3;
    });
    EXPECT_EQ(result, 0);
}

TEST_F(FirmwareFile, OtherFileErrorsAreSilent) {
    telvoran::testing::FileLogCapture fileLog(core);
    // Unlike the no-space case, these two errors put nothing in the file log.
    core.reportFileError(EIO);
    core.reportFileError(EACCES);
    EXPECT_EQ(fileLog.text(), "");
}

} // namespace
