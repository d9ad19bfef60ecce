// A settings path that cannot be read, in a working folder whose own
// "setting.cfg" cannot be read either: the caller is told that the defaults
// apply, not that another file was read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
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

class SettingsFallback : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        setenv("APPDATA", (folder.path() / "appdata").c_str(), 1);
        fs::create_directory(folder.path() / "appdata");
    }

    TempFolder folder;
    CurrentFolder inFolder{folder.path()};
    telvoran::platform::VirtualClock virtualClock{fixedWallTime()};
    telvoran::platform::ScopedClock useClock{virtualClock};
    DebugCapture debug;
};

TEST_F(SettingsFallback, NeitherFileReadSaysTheDefaultsApply) {
    struct Row {
        const char* name;
        std::function<void()> placeWorkingFolderSettings;
        const char* reason;
    };
    const std::vector<Row> rows = {
        {"no setting.cfg in the working folder", [] {}, "No such file or directory"},
        {"a folder named setting.cfg there", [&] { fs::create_directory(folder.path() / "setting.cfg"); },
         "a folder"},
        {"a 2 MiB setting.cfg there",
         [&] {
             fs::remove(folder.path() / "setting.cfg");
             folder.write("setting.cfg", "DevIDNum=1\n" + std::string(2u << 20, 'x'));
         },
         "larger than 1 MiB"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.placeWorkingFolderSettings();
        debug.clear();
        const fs::path absent = folder.path() / "absent.cfg";
        VideoConsoleCoreImp core;
        EXPECT_TRUE(core.Init(absent));
        const std::string text = debug.text();
        EXPECT_EQ(text.substr(0, text.find('\n') + 1),
                  "The settings file \"" + absent.string() +
                      "\" cannot be read (No such file or directory), nor \"setting.cfg\" of the working folder (" +
                      row.reason + "); the defaults apply: no card is supported.\n");
        EXPECT_TRUE(text.ends_with("Initialization successful!\n")) << text;
        EXPECT_TRUE(core.m_settings.empty());
    }
}

} // namespace
