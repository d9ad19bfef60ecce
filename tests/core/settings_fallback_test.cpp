// A settings path that cannot be read, in a working folder whose own
// "setting.cfg" cannot be read either: the caller is told that the defaults
// apply, not that another file was read. An empty path names the working
// folder's file itself, and gets the same line about that one.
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
#include "support/restricted_child.h"
#include "support/temp_folder.h"
#include "telvoran/telvoran.h"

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

        debug.clear();
        VideoConsoleCoreImp withoutPath;
        EXPECT_TRUE(withoutPath.Init(""));
        EXPECT_EQ(debug.text().substr(0, debug.text().find('\n') + 1),
                  "\"setting.cfg\" of the working folder cannot be read (" + std::string(row.reason) +
                      "); the defaults apply: no card is supported.\n");
        EXPECT_TRUE(withoutPath.m_settings.empty());
    }
}

// The exported call, as a caller of the header makes it: started, and told
// why no card will be found.
TEST_F(SettingsFallback, KovrsdkInitWithAnEmptyPathAndNoSettingsFileSaysSo) {
    const int result = telvoran::testing::runInRestrictedChild({}, [&] {
        const bool initialized = KOVRSDK_Init(u"");
        return initialized && debug.text().starts_with("\"setting.cfg\" of the working folder cannot be read (No "
                                                       "such file or directory); the defaults apply: no card is "
                                                       "supported.\n")
                   ? 0
                   : 1;
    });
    EXPECT_EQ(result, 0);
}

// With the working folder's file there, an empty path reads it and says
// nothing about it.
TEST_F(SettingsFallback, AnEmptyPathReadsTheWorkingFoldersFileQuietly) {
    folder.write("setting.cfg", "EnableLocalLogging=0\nDevIDNum=3\n");
    VideoConsoleCoreImp core;
    EXPECT_TRUE(core.Init(""));
    EXPECT_EQ(debug.text(), "Initialization successful!\n");
    EXPECT_EQ(core.setting("DevIDNum"), "3");
}

} // namespace
