#include <gtest/gtest.h>

#include <spdlog/spdlog.h>

#include "core/video_console_core.h"
#include "diag/diagnostic_files.h"
#include "support/debug_capture.h"
#include "support/fixed_wall_time.h"
#include "support/temp_folder.h"

using telvoran::testing::CurrentFolder;
using telvoran::testing::DebugCapture;
using telvoran::testing::readFile;
using telvoran::testing::TempFolder;
using VideoConsoleCore::VideoConsoleCoreImp;
namespace fs = std::filesystem;

namespace {

constexpr const char* kStamp = "2024-03-07 9h 5m 2s";

std::vector<std::string> infoReports;
bool recordInfo(DeviceStateInfo* record) {
    infoReports.emplace_back(record->info != nullptr ? record->info : "(null)");
    return true;
}

class DiagnosticFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        telvoran::testing::useUtcZone();
        unsetenv("SPDLOG_LEVEL");
        infoReports.clear();
    }

    // A core object with its file log in the current folder.
    void initWithLog(const std::string& settings = "") {
        folder.write("setting.cfg", settings);
        ASSERT_TRUE(core.Init("setting.cfg"));
    }

    std::string logLastLine() const {
        std::string content = readFile(core.m_logFilePath);
        content.pop_back();
        return content.substr(content.rfind('\n') + 1);
    }

    TempFolder folder;
    CurrentFolder inFolder{folder.path()};
    telvoran::platform::VirtualClock virtualClock{telvoran::testing::fixedWallTime()};
    telvoran::platform::ScopedClock useClock{virtualClock};
    DebugCapture debug;
    VideoConsoleCoreImp core;
};

TEST_F(DiagnosticFilesTest, DumpWithTheFileLogOffReportsAndCopiesNothing) {
    initWithLog("EnableLocalLogging=0\n");
    EXPECT_FALSE(core.Dump_Log());
    EXPECT_TRUE(infoReports.empty());

    core.m_cbDeviceStateInfo = &recordInfo;
    EXPECT_FALSE(core.Dump_Log());
    EXPECT_EQ(infoReports, std::vector<std::string>{"[Dump_Log] ERROR: You have not Enable Local Logging..."});
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST_F(DiagnosticFilesTest, DumpBeforeAScanEndsWithNoDeviceFoundInTheCurrentFolder) {
    initWithLog();
    EXPECT_TRUE(core.Dump_Log());
    const fs::path copy = folder.path() / (std::string("Dump_Log_") + kStamp + ".txt");
    ASSERT_TRUE(fs::exists(copy));
    EXPECT_EQ(readFile(copy), readFile(core.m_logFilePath));
    EXPECT_TRUE(logLastLine().ends_with("[VideoCapture] [info] no device found"));
}

TEST_F(DiagnosticFilesTest, DumpGoesToTheLogFolderOrTheCommandsFolder) {
    initWithLog("CurrentFolderName=logs\n");
    core.m_devicesFound = 1;
    EXPECT_TRUE(core.Dump_Log());
    const std::string name = std::string("Dump_Log_") + kStamp + ".txt";
    EXPECT_TRUE(fs::exists(folder.path() / "logs" / name));
    EXPECT_EQ(readFile(core.m_logFilePath).find("no device found"), std::string::npos);

    fs::create_directory(folder.path() / "chosen");
    core.m_diagnosticFolder = folder.path() / "chosen";
    EXPECT_TRUE(core.Dump_Log());
    EXPECT_EQ(readFile(folder.path() / "chosen" / name), readFile(core.m_logFilePath));

    // A folder that does not exist receives nothing, and the caller learns it.
    core.m_diagnosticFolder = folder.path() / "missing";
    EXPECT_FALSE(core.Dump_Log());
    EXPECT_FALSE(fs::exists(folder.path() / "missing"));
}

TEST_F(DiagnosticFilesTest, ASecondDumpInTheSameSecondReplacesTheFirst) {
    initWithLog();
    core.m_devicesFound = 1;
    const fs::path copy = folder.path() / (std::string("Dump_Log_") + kStamp + ".txt");
    ASSERT_TRUE(core.Dump_Log());
    core.logText("between the copies");
    ASSERT_TRUE(core.Dump_Log());
    EXPECT_EQ(readFile(copy), readFile(core.m_logFilePath));
}

TEST_F(DiagnosticFilesTest, SummaryNameCarriesTheEmailAndTheModel) {
    initWithLog();
    fs::create_directories(folder.path() / "Diagnostic" / "tmp");
    struct Case {
        uint8_t deviceType;
        std::string email;
        std::string name;
    };
    const std::vector<Case> cases = {
        {14, "a.b", std::string("a.b,TARN,") + kStamp + ".txt"},
        {13, "", std::string("PELL,") + kStamp + ".txt"},
        {6, "x@y.z", std::string("x@y.z,MOSK,") + kStamp + ".txt"},
        {16, "q", std::string("q,QUIB,") + kStamp + ".txt"},
        {255, "", std::string("NoDevice,") + kStamp + ".txt"},
        {0, "../x", std::string(".._x,NoDevice,") + kStamp + ".txt"},
        {0, "/", std::string("_,NoDevice,") + kStamp + ".txt"},
        {0, "a b\\c\xc3\xa9", std::string("a_b_c__,NoDevice,") + kStamp + ".txt"},
    };
    for (const Case& c : cases) {
        core.m_deviceType = c.deviceType;
        core.collectDiagnosticInfo(c.email);
        const fs::path summary = folder.path() / "Diagnostic" / "tmp" / c.name;
        ASSERT_TRUE(fs::exists(summary)) << c.name;
        EXPECT_EQ(readFile(summary), readFile(core.m_logFilePath)) << c.name;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path() / "Diagnostic" / "tmp"), fs::directory_iterator()),
              static_cast<long>(cases.size()));
    EXPECT_FALSE(fs::exists(folder.path() / "Diagnostic" / "x"));
}

TEST_F(DiagnosticFilesTest, SummaryRefusesNamesThatAreFoldersOrTooLong) {
    initWithLog();
    fs::create_directories(folder.path() / "Diagnostic" / "tmp");
    for (const std::string& email : std::vector<std::string>{".", "..", std::string(201, 'a')}) {
        debug.clear();
        core.collectDiagnosticInfo(email);
        EXPECT_EQ(debug.text(), "[collectDiagnosticInfo] ERROR: the e-mail text cannot be part of a file name.\n");
    }
    EXPECT_TRUE(fs::is_empty(folder.path() / "Diagnostic" / "tmp"));
    // The longest name taken still fits a file name.
    core.collectDiagnosticInfo(std::string(200, 'a'));
    EXPECT_FALSE(fs::is_empty(folder.path() / "Diagnostic" / "tmp"));
}

TEST_F(DiagnosticFilesTest, SummaryWithoutItsFoldersWritesNothing) {
    initWithLog();
    core.collectDiagnosticInfo("a.b");
    EXPECT_FALSE(fs::exists(folder.path() / "Diagnostic"));
    fs::create_directory(folder.path() / "Diagnostic");
    core.collectDiagnosticInfo("a.b");
    EXPECT_FALSE(fs::exists(folder.path() / "Diagnostic" / "tmp"));
}

TEST_F(DiagnosticFilesTest, SummaryWithTheFileLogOffIsAnEmptyFile) {
    initWithLog("EnableLocalLogging=0\n");
    fs::create_directories(folder.path() / "Diagnostic" / "tmp");
    core.m_deviceType = 14;
    core.collectDiagnosticInfo("");
    const fs::path summary = folder.path() / "Diagnostic" / "tmp" / (std::string("TARN,") + kStamp + ".txt");
    ASSERT_TRUE(fs::exists(summary));
    EXPECT_EQ(fs::file_size(summary), 0u);
}

} // namespace
