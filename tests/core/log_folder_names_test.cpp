// A log folder name of ".." in "setting.cfg" climbs nowhere: the level is
// left out, as an unset one is, and the log stays inside the data folder
// (or the working folder).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/video_console_core.h"
#include "support/debug_capture.h"
#include "support/fixed_wall_time.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using telvoran::testing::CurrentFolder;
using telvoran::testing::DebugCapture;
using telvoran::testing::fixedWallTime;
using telvoran::testing::TempFolder;
using VideoConsoleCore::VideoConsoleCoreImp;

constexpr const char* kLogName = "Device_Log_2024-03-07 9h 5m 2s.txt";

// Every file and folder under `root`, relative to it.
std::set<std::string> everythingUnder(const fs::path& root) {
    std::set<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        found.insert(fs::relative(entry.path(), root).string());
    }
    return found;
}

class LogFolderNames : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        unsetenv("XDG_DATA_HOME");
    }

    telvoran::platform::VirtualClock virtualClock{fixedWallTime()};
    telvoran::platform::ScopedClock useClock{virtualClock};
    DebugCapture debug;
};

TEST_F(LogFolderNames, ABareParentFolderNameIsLeftOut) {
    struct Row {
        const char* settings;
        // Where the log is, under the test's folder, which holds the data
        // folder "appdata" and the working folder "work" side by side.
        std::string log;
    };
    const std::vector<Row> rows = {
        {"GenToCurrentFolder=0\nCompanyFolderName=..\nProductFolderName=Orvalt\n", "appdata/Orvalt"},
        {"GenToCurrentFolder=0\nCompanyFolderName=Quenmar\nProductFolderName=..\n", "appdata/Quenmar"},
        {"GenToCurrentFolder=0\nCompanyFolderName=..\nProductFolderName=..\n", "appdata"},
        {"GenToCurrentFolder=1\nCurrentFolderName=..\n", "work"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.settings);
        TempFolder folder;
        fs::create_directory(folder.path() / "appdata");
        fs::create_directory(folder.path() / "work");
        setenv("APPDATA", (folder.path() / "appdata").c_str(), 1);
        CurrentFolder inWork(folder.path() / "work");
        std::ofstream(folder.path() / "work" / "setting.cfg") << row.settings;
        debug.clear();
        {
            VideoConsoleCoreImp core;
            ASSERT_TRUE(core.Init("setting.cfg"));
            EXPECT_TRUE(core.logText("a line"));
        }
        std::set<std::string> expected{"appdata", "work", "work/setting.cfg"};
        for (fs::path level = row.log; !level.empty(); level = level.parent_path()) {
            expected.insert(level.string());
        }
        expected.insert(row.log + "/" + kLogName);
        EXPECT_EQ(everythingUnder(folder.path()), expected) << debug.text();
    }
}

} // namespace
