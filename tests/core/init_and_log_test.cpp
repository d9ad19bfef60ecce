#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <spdlog/spdlog.h>

#include "core/video_console_core.h"
#include "telvoran/telvoran.h"
#include "log/log_path_config.h"
#include "support/debug_capture.h"
#include "support/fixed_wall_time.h"
#include "support/owned_tree.h"
#include "support/restricted_child.h"
#include "support/temp_folder.h"

using telvoran::testing::CurrentFolder;
using telvoran::testing::DebugCapture;
using telvoran::testing::fixedWallTime;
using telvoran::testing::readFile;
using telvoran::testing::TempFolder;
using VideoConsoleCore::VideoConsoleCoreImp;
namespace fs = std::filesystem;

namespace {

// An ordinary user's id, for files that must belong to someone else.
constexpr uid_t kAnotherUser = 65534;

// Puts an environment variable back as it was.
class SavedVariable {
public:
    explicit SavedVariable(const char* name) : m_name(name) {
        if (const char* value = std::getenv(name)) {
            m_value = value;
        }
    }
    ~SavedVariable() {
        if (m_value) {
            setenv(m_name, m_value->c_str(), 1);
        } else {
            unsetenv(m_name);
        }
    }
    SavedVariable(const SavedVariable&) = delete;
    SavedVariable& operator=(const SavedVariable&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_value;
};

class InitTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        unsetenv("SPDLOG_LEVEL");
        setenv("APPDATA", (folder.path() / "appdata").c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        // A refused data folder leads on to ~/.local/share: never the real one.
        setenv("HOME", home().c_str(), 1);
        fs::create_directory(folder.path() / "appdata");
    }

    fs::path home() const { return folder.path() / "home"; }
    fs::path homeData() const { return home() / ".local" / "share"; }

    std::vector<fs::path> logFilesIn(const fs::path& where) const {
        std::vector<fs::path> found;
        if (!fs::is_directory(where)) {
            return found;
        }
        for (const auto& entry : fs::directory_iterator(where)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("Device_Log_") && name.ends_with(".txt")) {
                found.push_back(entry.path());
            }
        }
        return found;
    }

    void keepsTheNewestTwentyLogs(bool linkedProductFolder);

    SavedVariable savedHome{"HOME"};
    SavedVariable savedXdgDataHome{"XDG_DATA_HOME"};
    SavedVariable savedAppData{"APPDATA"};
    TempFolder folder;
    CurrentFolder inFolder{folder.path()};
    telvoran::platform::VirtualClock virtualClock{fixedWallTime()};
    telvoran::platform::ScopedClock useClock{virtualClock};
    DebugCapture debug;
};

TEST_F(InitTest, SecondInitIsRefusedAndKeepsTheFirstSettings) {
    folder.write("first.cfg", "EnableLocalLogging=0\nDevIDNum=1\n");
    folder.write("second.cfg", "EnableLocalLogging=0\nDevIDNum=2\n");
    VideoConsoleCoreImp core;
    ASSERT_TRUE(core.Init("first.cfg"));
    EXPECT_EQ(debug.text(), "Initialization successful!\n");
    debug.clear();

    EXPECT_FALSE(core.Init("second.cfg"));
    EXPECT_EQ(debug.text(), "Already initialized!\n");
    EXPECT_EQ(core.setting("DevIDNum"), "1");
    EXPECT_EQ(core.m_settingsPath, "first.cfg");
}

TEST_F(InitTest, MissingFileFallsBackToTheCurrentFolder) {
    folder.write("setting.cfg", "EnableLocalLogging=0\nDevIDNum=2\n");
    VideoConsoleCoreImp core;
    ASSERT_TRUE(core.Init(folder.path() / "absent" / "setting.cfg"));
    EXPECT_EQ(core.m_settingsPath, "setting.cfg");
    EXPECT_EQ(core.setting("DevIDNum"), "2");
    EXPECT_EQ(core.m_initialized, 1);
}

TEST_F(InitTest, NoSettingsAtAllStillSucceedsWithTheLogInTheCurrentFolder) {
    VideoConsoleCoreImp core;
    ASSERT_TRUE(core.Init("nowhere.cfg"));
    EXPECT_TRUE(core.m_settings.empty());
    EXPECT_EQ(core.m_enableLocalLogging, 1);
    const fs::path expected = folder.path() / "Device_Log_2024-03-07 9h 5m 2s.txt";
    EXPECT_EQ(fs::absolute(core.m_logFilePath).lexically_normal(), expected);
    ASSERT_TRUE(fs::exists(expected));
    EXPECT_NE(readFile(expected).find("starting logger..."), std::string::npos);
    EXPECT_EQ(spdlog::default_logger(), core.m_logger);
    // Without an update area setting the whole flash is written.
    EXPECT_EQ(core.m_doAreaEntire, 1);
}

TEST_F(InitTest, LoggingOffMakesNoFile) {
    folder.write("setting.cfg", "EnableLocalLogging=0\n");
    VideoConsoleCoreImp core;
    ASSERT_TRUE(core.Init("setting.cfg"));
    EXPECT_EQ(core.m_enableLocalLogging, 0);
    EXPECT_TRUE(core.m_logFilePath.empty());
    EXPECT_FALSE(core.m_logger);
    EXPECT_TRUE(logFilesIn(folder.path()).empty());
    EXPECT_FALSE(core.logText("line"));
}

TEST_F(InitTest, BlanksAroundTheSwitchLeaveLoggingOn) {
    folder.write("setting.cfg", "EnableLocalLogging = 0\n");
    VideoConsoleCoreImp core;
    ASSERT_TRUE(core.Init("setting.cfg"));
    EXPECT_EQ(core.m_enableLocalLogging, 1);
    EXPECT_EQ(logFilesIn(folder.path()).size(), 1u);
}

TEST_F(InitTest, CurrentFolderNamePicksTheLogFolder) {
    folder.write("setting.cfg", "CurrentFolderName=logs\n");
    VideoConsoleCoreImp core;
    ASSERT_TRUE(core.Init("setting.cfg"));
    EXPECT_EQ(logFilesIn(folder.path() / "logs").size(), 1u);
}

TEST_F(InitTest, CompanyAndProductFoldersUnderAppData) {
    folder.write("setting.cfg", "GenToCurrentFolder=0\nCompanyFolderName=A\nProductFolderName=B\n");
    VideoConsoleCoreImp core;
    ASSERT_TRUE(core.Init("setting.cfg"));
    const auto files = logFilesIn(folder.path() / "appdata" / "A" / "B");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename(), "Device_Log_2024-03-07 9h 5m 2s.txt");
}

// The company and product levels are made for the user alone, and the log
// is opened in them as they were checked: a level that others may write to
// or that another user owns (a root run in a data folder the user shares),
// or a link another user made or one to such a folder, gets nothing made or
// written in it or where it points; a line names it, and the log goes on to
// ~/.local/share.
TEST_F(InitTest, TheCompanyAndProductLevelsAreTheUsersAlone) {
    folder.write("setting.cfg", "GenToCurrentFolder=0\nCompanyFolderName=A\nProductFolderName=B\n");
    const fs::path company = folder.path() / "appdata" / "A";
    {
        VideoConsoleCoreImp core;
        ASSERT_TRUE(core.Init("setting.cfg"));
        EXPECT_EQ(core.m_enableLocalLogging, 1) << debug.text();
        for (const fs::path& level : {company, company / "B"}) {
            EXPECT_EQ(fs::symlink_status(level).permissions() & fs::perms::all, fs::perms::owner_all) << level;
        }
        core.m_logger.reset();
        spdlog::drop("VideoCapture");
    }
    const TempFolder outside;
    const TempFolder ownOutside;
    struct Row {
        const char* what;
        std::function<void()> plant;
        std::string reason;
    };
    std::vector<Row> rows = {
        {"a link to a folder others may write to",
         [&] {
             fs::permissions(outside.path(), fs::perms::all);
             fs::create_directory_symlink(outside.path(), company);
         },
         outside.path().string() + ": other users may write to it"},
        {"a folder others may write to",
         [&] {
             fs::create_directory(company);
             fs::permissions(company, fs::perms::all);
         },
         "other users may write to it"},
    };
    if (::geteuid() == 0) {
        rows.push_back({"another user's folder",
                        [&] {
                            fs::create_directory(company);
                            ASSERT_EQ(::chown(company.c_str(), kAnotherUser, kAnotherUser), 0);
                        },
                        "belongs to another user"});
        rows.push_back({"another user's link to a folder of the user's",
                        [&] {
                            fs::create_directory_symlink(ownOutside.path(), company);
                            ASSERT_EQ(::lchown(company.c_str(), kAnotherUser, kAnotherUser), 0);
                        },
                        "a link of another user"});
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove_all(company);
        fs::remove_all(home());
        row.plant();
        debug.clear();
        VideoConsoleCoreImp core;
        ASSERT_TRUE(core.Init("setting.cfg"));
        EXPECT_EQ(debug.text(), company.string() + " (in APPDATA) passed over: " + row.reason +
                                    "\nInitialization successful!\n");
        EXPECT_EQ(core.m_enableLocalLogging, 1);
        EXPECT_EQ(fs::path(core.m_logFilePath).parent_path(), homeData() / "A" / "B");
        EXPECT_EQ(logFilesIn(homeData() / "A" / "B").size(), 1u);
        EXPECT_TRUE(fs::is_empty(company));
        EXPECT_TRUE(fs::is_empty(outside.path()));
        EXPECT_TRUE(fs::is_empty(ownOutside.path()));
        core.m_logger.reset();
        spdlog::drop("VideoCapture");
    }
}

// A refused XDG_DATA_HOME leads on to ~/.local/share, as a refused cache
// folder does for the updater. The line that says so is written even while
// console output is off: it tells where the log went.
TEST_F(InitTest, ARefusedXdgDataFolderLeadsOnToTheUsersDataFolder) {
    unsetenv("APPDATA");
    folder.write("setting.cfg", "GenToCurrentFolder=0\nCompanyFolderName=A\nProductFolderName=B\n");
    const fs::path data = folder.path() / "data";
    struct Row {
        const char* what;
        std::string xdgDataHome;
        std::function<void()> plant;
        std::string line;
    };
    std::vector<Row> rows = {
        {"a relative path", "data", [] {}, "data (XDG_DATA_HOME) passed over: not an absolute path"},
        {"a folder others may write to", data.string(),
         [&] {
             fs::create_directory(data);
             fs::permissions(data, fs::perms::all);
         },
         data.string() + " (XDG_DATA_HOME) passed over: other users may write to it"},
    };
    if (::geteuid() == 0) {
        rows.push_back({"another user's folder", data.string(),
                        [&] {
                            fs::create_directory(data);
                            ASSERT_EQ(::chown(data.c_str(), kAnotherUser, kAnotherUser), 0);
                        },
                        data.string() + " (XDG_DATA_HOME) passed over: not a place of the user's own"});
        rows.push_back({"another user's company level in it", data.string(),
                        [&] {
                            fs::create_directories(data / "A");
                            ASSERT_EQ(::chown((data / "A").c_str(), kAnotherUser, kAnotherUser), 0);
                        },
                        (data / "A").string() + " (in XDG_DATA_HOME) passed over: belongs to another user"});
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove_all(data);
        fs::remove_all(home());
        row.plant();
        setenv("XDG_DATA_HOME", row.xdgDataHome.c_str(), 1);
        debug.clear();
        VideoConsoleCoreImp core;
        core.Switch_Console_Logging_Mode(0);
        ASSERT_TRUE(core.Init("setting.cfg"));
        EXPECT_EQ(debug.text(), row.line + "\n");
        EXPECT_EQ(core.m_enableLocalLogging, 1);
        EXPECT_EQ(fs::path(core.m_logFilePath).parent_path(), homeData() / "A" / "B");
        EXPECT_EQ(logFilesIn(homeData() / "A" / "B").size(), 1u);
        EXPECT_TRUE(logFilesIn(data / "A" / "B").empty());
        core.m_logger.reset();
        spdlog::drop("VideoCapture");
    }
}

// Only when every data folder is refused is the log lost, and the failure
// gives each one's reason.
TEST_F(InitTest, WithEveryDataFolderRefusedTheLogFailsWithEachReason) {
    const fs::path appData = folder.path() / "missing" / "appdata";
    setenv("APPDATA", appData.c_str(), 1);
    const fs::path data = folder.path() / "data";
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    for (const fs::path& open : {data, home()}) {
        fs::create_directory(open);
        fs::permissions(open, fs::perms::all);
    }
    folder.write("setting.cfg", "GenToCurrentFolder=0\nCompanyFolderName=A\nProductFolderName=B\n");
    VideoConsoleCoreImp core;
    ASSERT_TRUE(core.Init("setting.cfg"));
    EXPECT_EQ(debug.text(), "create log file failed!!!\n" + appData.string() + " (APPDATA) passed over: " +
                                appData.parent_path().string() + ": No such file or directory\n" + data.string() +
                                " (XDG_DATA_HOME) passed over: other users may write to it\n" + homeData().string() +
                                " (the user's data folder) passed over: " + home().string() +
                                ": other users may write to it\nInitialization successful!\n");
    EXPECT_EQ(core.m_enableLocalLogging, 0);
    EXPECT_FALSE(core.m_logger);
    EXPECT_TRUE(fs::is_empty(data));
    EXPECT_TRUE(fs::is_empty(home()));
}

// A user whose home cannot be known (HOME unset or not the user's own, no
// home in the password database) and who names no other data folder has no
// data folder at all: the log fails with that reason, as when every data
// folder is refused, rather than land in the working folder, where nothing
// would ever clean it up.
TEST_F(InitTest, WithoutAHomeOrAnyOtherDataFolderTheLogFails) {
    constexpr uid_t kUserWithoutAccount = 43210;
    if (::geteuid() != 0) {
        GTEST_SKIP() << "becoming a user without an account needs root";
    }
    if (::getpwuid(kUserWithoutAccount) != nullptr) {
        GTEST_SKIP() << "the user id has an account here";
    }
    const fs::path working = folder.path() / "working";
    fs::create_directory(working);
    ASSERT_EQ(::chown(working.c_str(), kUserWithoutAccount, kUserWithoutAccount), 0);
    fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::others_exec);
    folder.write("working/setting.cfg", "GenToCurrentFolder=0\nCompanyFolderName=A\nProductFolderName=B\n");
    for (const std::optional<std::string>& givenHome : {std::optional<std::string>(), std::optional<std::string>("/")}) {
        SCOPED_TRACE(givenHome.value_or("HOME unset"));
        debug.clear();
        const int result = telvoran::testing::runInRestrictedChild({.user = kUserWithoutAccount}, [&] {
            unsetenv("APPDATA");
            unsetenv("XDG_DATA_HOME");
            if (givenHome) {
                setenv("HOME", givenHome->c_str(), 1);
            } else {
                unsetenv("HOME");
            }
            std::error_code error;
            fs::current_path(working, error);
            VideoConsoleCoreImp core;
            const bool initialized = core.Init("setting.cfg");
            const std::string expected =
                "create log file failed!!!\n~/.local/share (the user's data folder) passed over: the user's home "
                "folder is unknown\nInitialization successful!\n";
            if (debug.text() != expected) {
                std::fprintf(stderr, "debugger output: %s", debug.text().c_str());
            }
            return !error && initialized && debug.text() == expected && core.m_enableLocalLogging == 0 &&
                           !core.m_logger && core.m_logFilePath.empty()
                       ? 0
                       : 1;
        });
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(logFilesIn(working).empty());
    }
}

TEST_F(InitTest, FolderNamesCannotLeaveTheAppDataFolder) {
    folder.write("setting.cfg", "GenToCurrentFolder=0\nCompanyFolderName=../escape\nProductFolderName=x/y\n");
    VideoConsoleCoreImp core;
    ASSERT_TRUE(core.Init("setting.cfg"));
    EXPECT_FALSE(fs::exists(folder.path() / "escape"));
    EXPECT_FALSE(fs::exists(folder.path() / "appdata" / "x"));
    EXPECT_EQ(logFilesIn(folder.path() / "appdata").size(), 1u);
}

// An installed "setting.cfg" is read-only to its users: its log folders hold
// for them all the same. Run without the capabilities that let root write
// any file.
TEST_F(InitTest, ASettingsFileTheUserCannotWriteStillNamesTheLogFolder) {
    struct Row {
        const char* name;
        fs::perms mode;
        bool anotherOwner;
    };
    const std::vector<Row> rows = {
        {"the user's own, read-only", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, false},
        {"another user's, readable by all",
         fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.anotherOwner && ::geteuid() != 0) {
            GTEST_SKIP() << "giving a file to another user needs root";
        }
        const fs::path settings = folder.write("setting.cfg", "CurrentFolderName=logs\nDevIDNum=3\n");
        fs::permissions(settings, row.mode);
        if (row.anotherOwner) {
            ASSERT_EQ(::chown(settings.c_str(), kAnotherUser, kAnotherUser), 0);
        }
        const int result = telvoran::testing::runInRestrictedChild({.withoutCapabilities = true}, [] {
            VideoConsoleCoreImp core;
            return core.Init("setting.cfg") && core.setting("DevIDNum") == "3" && core.m_enableLocalLogging == 1 ? 0 : 1;
        });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(logFilesIn(folder.path() / "logs").size(), 1u);
        EXPECT_TRUE(logFilesIn(folder.path()).empty());
        fs::remove_all(folder.path() / "logs");
        fs::remove(settings);
    }
}

TEST_F(InitTest, AnExistingLogFileIsAppendedTo) {
    const fs::path existing = folder.write("Device_Log_2024-03-07 9h 5m 2s.txt", "earlier line\n");
    VideoConsoleCoreImp core;
    ASSERT_TRUE(core.Init("setting.cfg"));
    const std::string content = readFile(existing);
    EXPECT_TRUE(content.starts_with("earlier line\n"));
    EXPECT_NE(content.find("starting logger..."), std::string::npos);
}

TEST_F(InitTest, UnwritableLogFolderIsReportedEvenWithConsoleOff) {
    folder.write("setting.cfg", "CurrentFolderName=blocked\n");
    folder.write("blocked", "a file where the folder should be");
    VideoConsoleCoreImp core;
    core.Switch_Console_Logging_Mode(0);
    ASSERT_TRUE(core.Init("setting.cfg"));
    EXPECT_EQ(debug.text(), "create log file failed!!!\nblocked/Device_Log_2024-03-07 9h 5m 2s.txt: Not a directory\n");
    EXPECT_EQ(core.m_enableLocalLogging, 0);
    EXPECT_FALSE(core.m_logger);
}

// The log's name is predictable to the second and its folder may be shared:
// a link planted there is never followed, and a new file is the owner's.
TEST_F(InitTest, ALinkAtTheLogsNameIsNotFollowed) {
    const TempFolder outside;
    const fs::path victim = outside.write("victim.txt", "the victim's own text\n");
    for (int second = 0; second < 5; ++second) {
        const std::string stamp = VideoConsoleCore::formatLogTimestamp(fixedWallTime() + std::chrono::seconds(second));
        fs::create_symlink(victim, folder.path() / ("Device_Log_" + stamp + ".txt"));
    }
    {
        VideoConsoleCoreImp core;
        core.Switch_Console_Logging_Mode(0);
        ASSERT_TRUE(core.Init("setting.cfg"));
        EXPECT_EQ(debug.text(),
                  "create log file failed!!!\n./Device_Log_2024-03-07 9h 5m 2s.txt: Too many levels of symbolic links\n");
        EXPECT_EQ(core.m_enableLocalLogging, 0);
    }
    EXPECT_EQ(readFile(victim), "the victim's own text\n");

    fs::remove(folder.path() / "Device_Log_2024-03-07 9h 5m 2s.txt");
    VideoConsoleCoreImp core;
    ASSERT_TRUE(core.Init("setting.cfg"));
    EXPECT_EQ(core.m_enableLocalLogging, 1);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(core.m_logFilePath)));
    EXPECT_EQ(fs::status(core.m_logFilePath).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(readFile(victim), "the victim's own text\n");
}

TEST_F(InitTest, AReadOnlyLogFolderGetsNoLog) {
    fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec);
    const int result = telvoran::testing::runInRestrictedChild({.withoutCapabilities = true}, [] {
        VideoConsoleCoreImp core;
        return core.Init("setting.cfg") && core.m_enableLocalLogging == 0 ? 0 : 1;
    });
    fs::permissions(folder.path(), fs::perms::owner_all);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);  // appdata
}

TEST_F(InitTest, SpdlogLevelFromTheEnvironment) {
    setenv("SPDLOG_LEVEL", "warn", 1);
    VideoConsoleCoreImp core;
    ASSERT_TRUE(core.Init("setting.cfg"));
    const auto files = logFilesIn(folder.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(readFile(files[0]).find("starting logger..."), std::string::npos);
    unsetenv("SPDLOG_LEVEL");
    spdlog::set_level(spdlog::level::info);
}

TEST_F(InitTest, LogTextWritesLinesToTheFile) {
    VideoConsoleCoreImp core;
    ASSERT_TRUE(core.Init("setting.cfg"));
    EXPECT_TRUE(core.logText("narrow line"));
    EXPECT_TRUE(core.logWideText(u"wide line \u00e9"));
    const std::string content = readFile(core.m_logFilePath);
    EXPECT_NE(content.find("[VideoCapture] [info] narrow line"), std::string::npos);
    EXPECT_NE(content.find("wide line \xc3\xa9"), std::string::npos);
}

// Settings paths that are not a regular file of a sane size: each counts as
// missing, so "setting.cfg" of the current folder is read instead, and Init
// returns at once (a FIFO or a device read whole would block or never end).
// The caller learns which path was passed over and why.
TEST_F(InitTest, OnlyARegularSettingsFileOfASaneSizeIsRead) {
    folder.write("setting.cfg", "EnableLocalLogging=0\nDevIDNum=7\n");
    const fs::path fifo = folder.path() / "fifo.cfg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path zeroLink = folder.path() / "zero.cfg";
    fs::create_symlink("/dev/zero", zeroLink);
    const fs::path large = folder.write("large.cfg", "DevIDNum=1\n" + std::string(2u << 20, 'x'));
    fs::create_directory(folder.path() / "folder.cfg");
    const fs::path unreadable = folder.write("unreadable.cfg", "DevIDNum=1\n");
    fs::permissions(unreadable, fs::perms::none);
    struct Row {
        const char* name;
        fs::path path;
        const char* reason;
    };
    const std::vector<Row> rows = {
        {"a FIFO", fifo, "not a regular file"},
        {"a link to /dev/zero", zeroLink, "not a regular file"},
        {"/dev/urandom", "/dev/urandom", "not a regular file"},
        {"a folder", folder.path() / "folder.cfg", "a folder"},
        {"a 2 MiB file", large, "larger than 1 MiB"},
        {"no such file", folder.path() / "absent.cfg", "No such file or directory"},
        {"mode 000, read as an ordinary user", unreadable, "Permission denied"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        debug.clear();
        // Without the capabilities that let root read any file.
        const int result = telvoran::testing::runInRestrictedChild({.withoutCapabilities = true}, [&] {
            VideoConsoleCoreImp core;
            const auto started = std::chrono::steady_clock::now();
            const bool initialized = core.Init(row.path);
            const bool quick = std::chrono::steady_clock::now() - started < std::chrono::seconds(1);
            const std::string expected = "The settings file \"" + row.path.string() + "\" cannot be read (" +
                                         row.reason +
                                         "); \"setting.cfg\" of the working folder is read instead.\n"
                                         "Initialization successful!\n";
            if (debug.text() != expected) {
                std::fprintf(stderr, "debugger output: %s", debug.text().c_str());
            }
            return initialized && quick && core.m_settingsPath == "setting.cfg" && core.setting("DevIDNum") == "7" &&
                           debug.text() == expected
                       ? 0
                       : 1;
        });
        EXPECT_EQ(result, 0);
    }
}

// A folder passed through the exported call, as an SDK caller might: Init
// still succeeds, and the caller is told why no card may be found.
TEST_F(InitTest, KovrsdkInitWithAFolderSaysSo) {
    const int result = telvoran::testing::runInRestrictedChild({}, [&] {
        const bool initialized = KOVRSDK_Init(folder.path().u16string().c_str());
        const std::string expected = "The settings file \"" + folder.path().string() + "\" cannot be read (a folder)";
        return initialized && debug.text().starts_with(expected) ? 0 : 1;
    });
    EXPECT_EQ(result, 0);
}

TEST_F(InitTest, TheLogSettingsReaderSkipsAFifo) {
    ASSERT_EQ(::mkfifo((folder.path() / "setting.cfg").c_str(), 0600), 0);
    VideoConsoleCoreImp core;
    ASSERT_TRUE(core.Init(folder.path() / "absent.cfg"));
    EXPECT_TRUE(core.m_settings.empty());
    EXPECT_EQ(logFilesIn(folder.path()).size(), 1u);
}

TEST_F(InitTest, AByteOrderMarkDoesNotHideTheFirstKey) {
    folder.write("bom.cfg", "\xEF\xBB\xBF" "DevIDNum=2\nEnableLocalLogging=0\n");
    VideoConsoleCoreImp core;
    ASSERT_TRUE(core.Init("bom.cfg"));
    EXPECT_EQ(core.setting("DevIDNum"), "2");
}

TEST_F(InitTest, CurrentFolderNameMustBeOnePlainFolderName) {
    for (const std::string& name : std::vector<std::string>{"../escape", (folder.path() / "absolute").string(), "a/b"}) {
        SCOPED_TRACE(name);
        folder.write("setting.cfg", "CurrentFolderName=" + name + "\n");
        VideoConsoleCoreImp core;
        ASSERT_TRUE(core.Init("setting.cfg"));
        EXPECT_EQ(fs::path(core.m_logFilePath).parent_path(), ".");
        EXPECT_FALSE(fs::exists(folder.path().parent_path() / "escape"));
        EXPECT_FALSE(fs::exists(folder.path() / "absolute"));
        EXPECT_FALSE(fs::exists(folder.path() / "a"));
        core.m_logger.reset();
        spdlog::drop("VideoCapture");
    }
}

// An APPDATA folder is the caller's to make: a missing one is passed over,
// naming the first level missing, and nothing is made in it.
TEST_F(InitTest, AMissingAppDataFolderIsPassedOverNotMade) {
    setenv("APPDATA", (folder.path() / "missing" / "appdata").c_str(), 1);
    folder.write("setting.cfg", "GenToCurrentFolder=0\nCompanyFolderName=A\nProductFolderName=B\n");
    VideoConsoleCoreImp core;
    ASSERT_TRUE(core.Init("setting.cfg"));
    EXPECT_EQ(debug.text(), (folder.path() / "missing" / "appdata").string() + " (APPDATA) passed over: " +
                                (folder.path() / "missing").string() + ": No such file or directory\n"
                                "Initialization successful!\n");
    EXPECT_FALSE(fs::exists(folder.path() / "missing"));
    EXPECT_EQ(core.m_enableLocalLogging, 1);
    EXPECT_EQ(logFilesIn(homeData() / "A" / "B").size(), 1u);
}

// Without APPDATA the data folder is the XDG one, which a new account may
// not have yet: it is made, for its user alone.
TEST_F(InitTest, AMissingXdgDataFolderIsMadeForTheUserAlone) {
    unsetenv("APPDATA");
    const fs::path data = folder.path() / "home" / ".local" / "share";
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    folder.write("setting.cfg", "GenToCurrentFolder=0\nCompanyFolderName=A\nProductFolderName=B\n");
    VideoConsoleCoreImp core;
    ASSERT_TRUE(core.Init("setting.cfg"));
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(core.m_enableLocalLogging, 1) << debug.text();
    EXPECT_EQ(logFilesIn(data / "A" / "B").size(), 1u);
    for (const fs::path& level : {folder.path() / "home", data}) {
        EXPECT_EQ(fs::status(level).permissions() & fs::perms::all, fs::perms::owner_all) << level;
    }
}

// Gives the child process a home of root's own that is empty and private, in
// a mount namespace of its own; false where the machine does not allow it.
bool inAPrivateRootHome() {
    const passwd* root = ::getpwuid(0);
    return root != nullptr && root->pw_dir != nullptr && ::unshare(CLONE_NEWNS) == 0 &&
           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("tmpfs", root->pw_dir, "tmpfs", 0, "mode=0700") == 0;
}

bool becomeAnotherUser() {
    return ::setgroups(0, nullptr) == 0 && ::setresgid(kAnotherUser, kAnotherUser, kAnotherUser) == 0 &&
           ::setresuid(kAnotherUser, kAnotherUser, kAnotherUser) == 0;
}

std::vector<fs::path> rootOwnedUnder(const fs::path& where) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(where)) {
        struct stat status {};
        if (::lstat(entry.path().c_str(), &status) == 0 && status.st_uid == 0) {
            found.push_back(entry.path());
        }
    }
    return found;
}

// Root started with an ordinary user's environment (`sudo -E`, `su -m`, as
// people try when the card's node is not theirs) logs in root's own data
// folder and makes nothing in the user's home, a HOME that is root's own
// link to it included (the home is judged where the link leads), so that
// the user's own later run logs as before.
TEST_F(InitTest, ARootRunWithAUsersEnvironmentLeavesTheirHomeAlone) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a root run needs root";
    }
    unsetenv("APPDATA");
    // The user reads the settings in the working folder too.
    fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
    folder.write("setting.cfg", "GenToCurrentFolder=0\nCompanyFolderName=A\nProductFolderName=B\n");
    const fs::path home = folder.path() / "home";
    // Root's own link to the user's home, as an automount map makes one.
    const fs::path homeLink = folder.path() / "home-link";
    const fs::path rootLogs = fs::path(::getpwuid(0)->pw_dir) / ".local" / "share" / "A" / "B";
    struct Row {
        const char* what;
        std::optional<fs::path> xdgDataHome;
        fs::path givenHome;
    };
    for (const Row& row : {Row{"HOME alone, no ~/.local yet", std::nullopt, home},
                           Row{"HOME and XDG_DATA_HOME", home / ".local" / "share", home},
                           Row{"HOME root's link to the user's home", std::nullopt, homeLink}}) {
        SCOPED_TRACE(row.what);
        fs::remove_all(home);
        fs::create_directory(home);
        ASSERT_EQ(::chown(home.c_str(), kAnotherUser, kAnotherUser), 0);
        fs::remove(homeLink);
        fs::create_directory_symlink(home, homeLink);
        setenv("HOME", row.givenHome.c_str(), 1);
        if (row.xdgDataHome) {
            setenv("XDG_DATA_HOME", row.xdgDataHome->c_str(), 1);
        } else {
            unsetenv("XDG_DATA_HOME");
        }
        const auto initWithItsLog = [&](const fs::path& logFolder) {
            VideoConsoleCoreImp core;
            const bool logged = core.Init("setting.cfg") && core.m_enableLocalLogging == 1 &&
                                fs::path(core.m_logFilePath).parent_path() == logFolder;
            if (!logged) {
                std::fprintf(stderr, "log %s, debugger output: %s\n", core.m_logFilePath.c_str(), debug.text().c_str());
            }
            return logged ? 0 : 1;
        };
        const int rootRun = telvoran::testing::runInRestrictedChild({}, [&] {
            return inAPrivateRootHome() ? initWithItsLog(rootLogs) : 77;
        });
        if (rootRun == 77) {
            GTEST_SKIP() << "this machine gives no private mount namespace for root's home";
        }
        EXPECT_EQ(rootRun, 0);
        EXPECT_EQ(rootOwnedUnder(home), std::vector<fs::path>{});

        const int userRun = telvoran::testing::runInRestrictedChild({}, [&] {
            return becomeAnotherUser() ? initWithItsLog(row.givenHome / ".local" / "share" / "A" / "B") : 2;
        });
        EXPECT_EQ(userRun, 0);
        EXPECT_EQ(rootOwnedUnder(home), std::vector<fs::path>{});
    }
}

// An ordinary user's data folder is reached through the links people have:
// root's on the way to the home (/home -> var/home, as atomic desktop systems
// have it), root's automount link (/u/<user> -> /nfs/<user>), the user's
// ~/.local/share or company folder a link into her dotfiles, as GNU stow
// makes them; the log lands where the folders really are. A loop of links,
// another user's link (on the way, or in a shared folder to the user's own
// folder), or the user's link into a folder another user owns or may write
// to leaves the log off, with nothing made or written where it points.
TEST_F(InitTest, TheDataFolderIsReachedThroughTheLinksItMayBeTrustedThrough) {
    using telvoran::testing::OwnedTree;
    using telvoran::testing::Owner;
    // The user reads the settings in the working folder.
    fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
    folder.write("setting.cfg", "GenToCurrentFolder=0\nCompanyFolderName=A\nProductFolderName=B\n");
    const OwnedTree tree;
    const fs::path root = tree.root();
    tree.folder("var", Owner::root, 0755);
    tree.folder("var/home", Owner::root, 0755);
    tree.link("home", "var/home", Owner::root);
    const auto home = [&](const std::string& name) { return tree.folder("var/home/" + name, Owner::user, 0700); };
    const auto own = [&](const fs::path& relative) { return tree.folder(relative, Owner::user, 0700); };

    const fs::path viaRoot = home("via-root");
    const fs::path stowed = home("stowed");
    own("var/home/stowed/.local");
    const fs::path stowedShare = own("var/home/stowed/dotfiles");
    tree.link("var/home/stowed/.local/share", "../dotfiles", Owner::user);
    const fs::path stowedCompanyHome = home("stowed-company");
    own("var/home/stowed-company/.local");
    own("var/home/stowed-company/.local/share");
    const fs::path stowedCompany = own("var/home/stowed-company/dotfiles");
    tree.link("var/home/stowed-company/.local/share/A", "../../dotfiles", Owner::user);
    tree.folder("nfs", Owner::root, 0755);
    const fs::path nfsHome = own("nfs/user");
    tree.folder("u", Owner::root, 0755);
    tree.link("u/user", nfsHome, Owner::root);
    const fs::path looped = home("looped");
    own("var/home/looped/.local");
    tree.link("var/home/looped/.local/share", "share-again", Owner::user);
    tree.link("var/home/looped/.local/share-again", "share", Owner::user);
    const fs::path open = tree.folder("open", Owner::user, 0777);
    const fs::path toOpen = home("to-open");
    own("var/home/to-open/.local");
    tree.link("var/home/to-open/.local/share", open, Owner::user);

    struct Row {
        const char* what;
        fs::path home;
        // Where the log lands; nowhere when empty.
        fs::path logs;
        // Where a refused link points.
        fs::path untouched;
    };
    std::vector<Row> rows = {
        {"root's link on the way to the home", root / "home/via-root", viaRoot / ".local/share/A/B"},
        {"the user's ~/.local/share a link into her dotfiles", stowed, stowedShare / "A/B"},
        {"the user's company folder a link into her dotfiles", stowedCompanyHome, stowedCompany / "B"},
        {"root's automount link to the home", root / "u/user", nfsHome / ".local/share/A/B"},
        {"a loop of links", looped, {}, {}},
        {"the user's link into a folder others may write to", toOpen, {}, open},
    };
    if (OwnedTree::anotherUserPossible()) {
        const fs::path lentTo = home("lent-to");
        tree.link("lent", "var/home", Owner::anotherUser);
        rows.push_back({"another user's link on the way", root / "lent/lent-to", {}, lentTo});
        const fs::path sharedTo = home("shared-to");
        tree.folder("tmp", Owner::root, 01777);
        tree.link("tmp/home", sharedTo, Owner::anotherUser);
        rows.push_back(
            {"another user's link in a shared folder to the user's own home", root / "tmp/home", {}, sharedTo});
        const fs::path theirs = tree.folder("theirs", Owner::anotherUser, 0755);
        const fs::path toTheirs = home("to-theirs");
        own("var/home/to-theirs/.local");
        tree.link("var/home/to-theirs/.local/share", theirs, Owner::user);
        rows.push_back({"the user's link into another user's folder", toTheirs, {}, theirs});
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const auto logged = telvoran::testing::textFromRestrictedChild(OwnedTree::asTheUser(), [&] {
            setenv("HOME", row.home.c_str(), 1);
            unsetenv("APPDATA");
            unsetenv("XDG_DATA_HOME");
            VideoConsoleCoreImp core;
            return core.Init("setting.cfg") && core.m_enableLocalLogging == 1 ? std::string("logged")
                                                                               : "not logged: " + debug.text();
        });
        if (row.logs.empty()) {
            EXPECT_NE(logged, "logged");
            if (!row.untouched.empty()) {
                EXPECT_TRUE(fs::is_empty(row.untouched));
            }
        } else {
            EXPECT_EQ(logged, "logged");
            EXPECT_EQ(logFilesIn(row.logs).size(), 1u) << row.logs;
        }
    }
}

std::string logNameAt(telvoran::platform::Clock::WallTime time) {
    return "Device_Log_" + VideoConsoleCore::formatLogTimestamp(time) + ".txt";
}

// In the user's data folder, the new log and the 19 newest other logs of the
// library's own are kept. Only a regular file of the user's own whose whole
// name has the library's form is counted or removed, never through a link;
// a log folder that is itself a link the log may be written through (the
// user's own, as GNU stow makes them) is cleaned up as a real one is.
TEST_F(InitTest, TheDataFolderKeepsTheNewestTwentyOfTheLibrarysOwnLogs) {
    for (const bool linkedProductFolder : {false, true}) {
        SCOPED_TRACE(linkedProductFolder ? "a product folder linked to one of the user's" : "a real product folder");
        fs::remove_all(folder.path() / "appdata");
        spdlog::drop("VideoCapture");
        keepsTheNewestTwentyLogs(linkedProductFolder);
    }
}

void InitTest::keepsTheNewestTwentyLogs(bool linkedProductFolder) {
    folder.write("setting.cfg", "GenToCurrentFolder=0\nCompanyFolderName=A\nProductFolderName=B\n");
    const fs::path product = folder.path() / "appdata" / "A" / "B";
    const TempFolder stowed;
    const fs::path logs = linkedProductFolder ? stowed.path() / "B" : product;
    fs::create_directories(logs);
    if (linkedProductFolder) {
        fs::create_directories(product.parent_path());
        fs::create_directory_symlink(logs, product);
    }
    const auto now = fs::file_time_type::clock::now();
    const auto write = [&](const std::string& name, int hoursOld) {
        const fs::path file = logs / name;
        std::ofstream(file) << "old";
        fs::last_write_time(file, now - std::chrono::hours(hoursOld));
        return file;
    };
    std::set<std::string> expected = {logNameAt(fixedWallTime())};
    for (int age = 1; age <= 25; ++age) {
        const fs::path own = write(logNameAt(fixedWallTime() - std::chrono::hours(age)), age);
        if (age <= 18) {
            expected.insert(own.filename().string());
        }
    }
    // Written later than the new log (a clock set back): newer, so kept, but
    // it never pushes out the log being written.
    expected.insert(write(logNameAt(fixedWallTime() + std::chrono::hours(24)), -24).filename().string());
    // Never removed, however old.
    std::vector<fs::path> others;
    for (const std::string& name : {std::string("Device_Log_customer-01.txt"), std::string("Device_Log_old 1.txt"),
                                    logNameAt(fixedWallTime()) + ".bak", std::string("Device_Log_2024-03-07 9h 5m.txt"),
                                    "Dump_Log_" + VideoConsoleCore::formatLogTimestamp(fixedWallTime()) + ".txt"}) {
        others.push_back(write(name, 200));
    }
    if (::geteuid() == 0) {
        const fs::path anotherUsers = write(logNameAt(fixedWallTime() - std::chrono::hours(300)), 300);
        ASSERT_EQ(::chown(anotherUsers.c_str(), kAnotherUser, kAnotherUser), 0);
        others.push_back(anotherUsers);
    }
    for (const fs::path& other : others) {
        expected.insert(other.filename().string());
    }
    TempFolder elsewhere;
    const fs::path target = elsewhere.write("target.txt", "not ours");
    const fs::path link = logs / logNameAt(fixedWallTime() - std::chrono::hours(400));
    fs::create_symlink(target, link);
    const fs::path folderNamedLikeALog = logs / logNameAt(fixedWallTime() - std::chrono::hours(500));
    fs::create_directory(folderNamedLikeALog);

    VideoConsoleCoreImp core;
    ASSERT_TRUE(core.Init("setting.cfg"));

    std::set<std::string> kept;
    for (const auto& entry : fs::directory_iterator(logs)) {
        if (entry.is_regular_file() && !entry.is_symlink()) {
            kept.insert(entry.path().filename().string());
        }
    }
    EXPECT_EQ(kept, expected);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readFile(target), "not ours");
    EXPECT_TRUE(fs::is_directory(folderNamedLikeALog));
}

// A working folder may be shared with anybody: nothing is removed there, as
// many logs as there may be, in the folder itself or in its log folder.
TEST_F(InitTest, AWorkingFolderIsNeverCleanedUp) {
    for (const std::string& logFolder : {std::string("."), std::string("logs")}) {
        SCOPED_TRACE(logFolder);
        folder.write("setting.cfg", "CurrentFolderName=" + logFolder + "\n");
        const fs::path logs = folder.path() / logFolder;
        fs::create_directories(logs);
        for (int age = 1; age <= 25; ++age) {
            std::ofstream(logs / logNameAt(fixedWallTime() - std::chrono::hours(age))) << "old";
        }
        {
            VideoConsoleCoreImp core;
            ASSERT_TRUE(core.Init("setting.cfg"));
        }
        spdlog::drop("VideoCapture");
        EXPECT_EQ(logFilesIn(logs).size(), 26u);
        for (const fs::path& log : logFilesIn(logs)) {
            fs::remove(log);
        }
    }
}

// The log's name is predictable to the second and a working folder may be
// shared with other users: a FIFO there never holds Init, and another user's
// file, open to all, gets no byte. The log stays off instead.
TEST_F(InitTest, NothingPlantedAtTheLogsNameInASharedFolderIsWrittenTo) {
    // Open to all without the sticky bit, as a group's shared folder often is
    // (the kernel's own guard for files planted in /tmp does not apply).
    fs::permissions(folder.path(), fs::perms::all);
    struct Row {
        const char* name;
        bool fifo;
    };
    for (const Row& row : {Row{"a FIFO", true}, Row{"another user's file open to all", false}}) {
        SCOPED_TRACE(row.name);
        if (!row.fifo && ::geteuid() != 0) {
            GTEST_SKIP() << "giving a file to another user needs root";
        }
        std::vector<fs::path> planted;
        for (int second = 0; second < 5; ++second) {
            const fs::path path = folder.path() / logNameAt(fixedWallTime() + std::chrono::seconds(second));
            if (row.fifo) {
                ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
            } else {
                std::ofstream{path};
            }
            fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                      fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
            if (::geteuid() == 0) {
                ASSERT_EQ(::chown(path.c_str(), kAnotherUser, kAnotherUser), 0);
            }
            planted.push_back(path);
        }
        // In a child: an Init held by the FIFO is ended there.
        const int result = telvoran::testing::runInRestrictedChild({}, [] {
            VideoConsoleCoreImp core;
            return core.Init("setting.cfg") && core.m_enableLocalLogging == 0 ? 0 : 1;
        });
        EXPECT_EQ(result, 0);
        for (const fs::path& path : planted) {
            if (!row.fifo) {
                EXPECT_EQ(fs::file_size(path), 0u) << path;
            }
            fs::remove(path);
        }
        EXPECT_TRUE(logFilesIn(folder.path()).empty());
    }
}

// Another folder's logs are not this log's business, however many there are.
TEST_F(InitTest, OnlyTheFolderWrittenToIsCleanedUp) {
    fs::create_directory(folder.path() / "logs");
    for (int i = 0; i < 25; ++i) {
        folder.write("Device_Log_" + std::to_string(i) + ".txt", "");
    }
    folder.write("setting.cfg", "CurrentFolderName=logs\n");
    VideoConsoleCoreImp core;
    ASSERT_TRUE(core.Init("setting.cfg"));
    EXPECT_EQ(logFilesIn(folder.path()).size(), 25u);
    EXPECT_EQ(logFilesIn(folder.path() / "logs").size(), 1u);
}

TEST(LogTimestamp, HoursMinutesAndSecondsAreNotPadded) {
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(VideoConsoleCore::formatLogTimestamp(fixedWallTime()), "2024-03-07 9h 5m 2s");
    EXPECT_EQ(VideoConsoleCore::formatLogTimestamp(fixedWallTime() + std::chrono::hours(14) +
                                                   std::chrono::minutes(50) + std::chrono::seconds(50)),
              "2024-03-07 23h 55m 52s");
}

} // namespace
