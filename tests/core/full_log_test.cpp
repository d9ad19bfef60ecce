// The library's log once the file stops taking lines (a full disk, a quota,
// the file-size limit): said once on the debug output, whatever the console
// switch, and later lines still tried.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/video_console_core.h"
#include "support/debug_capture.h"
#include "support/fixed_wall_time.h"
#include "support/restricted_child.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using telvoran::testing::readFile;
using VideoConsoleCore::VideoConsoleCoreImp;

constexpr off_t kFileSizeLimit = 64 << 10;

class FullLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        telvoran::testing::useUtcZone();
        unsetenv("SPDLOG_LEVEL");
    }

    fs::path logPath() const { return folder.path() / "Device_Log_2024-03-07 9h 5m 2s.txt"; }

    telvoran::testing::TempFolder folder;
    telvoran::testing::CurrentFolder inFolder{folder.path()};
    telvoran::platform::VirtualClock virtualClock{telvoran::testing::fixedWallTime()};
    telvoran::platform::ScopedClock useClock{virtualClock};
};

// The log is a few bytes short of the limit: the first line is written in
// part, its end refused. Space comes back (the file emptied) and a later
// line lands. The child keeps what the debug output and standard error
// received in files for the test to read.
TEST_F(FullLogTest, ALineTheLogCannotTakeIsSaidOnceAndLaterLinesAreTried) {
    {
        std::ofstream(logPath()) << "";
    }
    fs::resize_file(logPath(), kFileSizeLimit - 10);
    const fs::path debugOutput = folder.path() / "debug-output.txt";
    const fs::path standardError = folder.path() / "standard-error.txt";
    const int result = telvoran::testing::runInRestrictedChild({.fileSizeLimit = kFileSizeLimit}, [&] {
        const int errors = ::open(standardError.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (errors < 0 || ::dup2(errors, STDERR_FILENO) != STDERR_FILENO) {
            return 2;
        }
        telvoran::testing::DebugCapture debug;
        {
            VideoConsoleCoreImp core;
            core.Switch_Console_Logging_Mode(0);
            if (!core.Init("setting.cfg") || !core.logText("a line past the limit")) {
                return 3;
            }
            fs::resize_file(logPath(), 0);
            if (!core.logText("space came back")) {
                return 4;
            }
        }
        std::ofstream(debugOutput) << debug.text();
        return 0;
    });
    ASSERT_EQ(result, 0);
    EXPECT_EQ(readFile(debugOutput), "./Device_Log_2024-03-07 9h 5m 2s.txt: a line could not be written (File too "
                                     "large); lines are lost from now on\n");
    EXPECT_EQ(readFile(standardError), "");
    const std::string log = readFile(logPath());
    EXPECT_NE(log.find("space came back"), std::string::npos) << log;
    EXPECT_EQ(log.find("a line past the limit"), std::string::npos) << log;
}

} // namespace
