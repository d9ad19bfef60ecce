#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <set>

#include <fcntl.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include "core/video_console_core.h"
#include "diag/diagnostic_files.h"
#include "log/log_path_config.h"
#include "support/debug_capture.h"
#include "support/fixed_wall_time.h"
#include "support/restricted_child.h"
#include "support/temp_folder.h"

using telvoran::testing::CurrentFolder;
using telvoran::testing::DebugCapture;
using telvoran::testing::ChildLimits;
using telvoran::testing::readFile;
using telvoran::testing::runInRestrictedChild;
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

// A file of a MiB or more, read in one go.
std::string wholeFile(const fs::path& path) {
    std::string content(fs::file_size(path), '\0');
    std::ifstream(path, std::ios::binary).read(content.data(), static_cast<std::streamsize>(content.size()));
    return content;
}

// Another writer of the log (a thread, or another program sharing it) that
// writes each time the log is read. The log's folder is watched for reads
// (dnotify), and the signal that tells of one is sent to the reading thread,
// whose handler appends a block of lines before the read returns to the
// copy: the log grows while the copy runs, before it has reached the end.
class AppendsWhileRead {
public:
    explicit AppendsWhileRead(const fs::path& log)
        : m_folder(::open(log.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        s_log = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        s_blocks = 0;
        struct sigaction action {};
        action.sa_handler = appendABlock;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        const f_owner_ex reader{F_OWNER_TID, ::gettid()};
        // dnotify makes the whole process the owner: the reading thread is
        // named after it.
        if (m_folder < 0 || s_log < 0 || ::sigaction(signal(), &action, &m_previous) != 0 ||
            ::fcntl(m_folder, F_SETSIG, signal()) != 0 || ::fcntl(m_folder, F_NOTIFY, DN_ACCESS | DN_MULTISHOT) != 0 ||
            ::fcntl(m_folder, F_SETOWN_EX, &reader) != 0) {
            throw std::runtime_error("cannot watch the log's folder for reads: " + log.string());
        }
    }
    ~AppendsWhileRead() {
        ::close(m_folder);
        ::sigaction(signal(), &m_previous, nullptr);
        ::close(s_log);
    }
    AppendsWhileRead(const AppendsWhileRead&) = delete;
    AppendsWhileRead& operator=(const AppendsWhileRead&) = delete;

    static int blocksAppended() { return s_blocks; }

private:
    // Enough to show; a copy that reads to the end would otherwise chase the
    // growth for ever.
    static constexpr int kMostBlocks = 8;
    static constexpr char kBlock[] = "a line appended while the log was read\nand another\n";

    static int signal() { return SIGRTMIN + 3; }

    static void appendABlock(int) {
        if (s_blocks < kMostBlocks && ::write(s_log, kBlock, sizeof kBlock - 1) == sizeof kBlock - 1) {
            s_blocks = s_blocks + 1;
        }
    }

    static inline int s_log = -1;
    static inline volatile std::sig_atomic_t s_blocks = 0;
    int m_folder;
    struct sigaction m_previous {};
};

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

// The copies go where another user may plant a link under the names of the
// next seconds, or where the copy cannot be written whole.
class DiagnosticFileSafetyTest : public DiagnosticFilesTest {
protected:
    struct Target {
        const char* what;
        fs::path folder;
        std::string prefix;  // of the copy's name, before the time stamp
        std::function<bool()> write;
    };

    void SetUp() override {
        DiagnosticFilesTest::SetUp();
        initWithLog();
        core.m_devicesFound = 1;
        core.m_deviceType = 14;
        fs::create_directories(folder.path() / "Diagnostic" / "tmp");
        fs::create_directory(folder.path() / "dumps");
        core.m_diagnosticFolder = folder.path() / "dumps";
        victim = outside.write("victim.txt", "the victim's own text\n");
    }

    std::vector<Target> targets() {
        return {
            {"dump", folder.path() / "dumps", "Dump_Log_", [this] { return core.Dump_Log(); }},
            {"summary", folder.path() / "Diagnostic" / "tmp", "a.b,TARN,",
             [this] {
                 core.collectDiagnosticInfo("a.b");
                 return true;
             }},
        };
    }

    // The copy's names of this second and the next few.
    static std::vector<std::string> namesOfTheNextSeconds(const std::string& prefix) {
        std::vector<std::string> names;
        for (int second = 0; second < 5; ++second) {
            names.push_back(prefix + VideoConsoleCore::formatLogTimestamp(telvoran::testing::fixedWallTime() +
                                                                       std::chrono::seconds(second)) +
                            ".txt");
        }
        return names;
    }

    static std::set<std::string> entriesOf(const fs::path& where) {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(where)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    // A log well past a few dozen KiB.
    void growTheLog() {
        const std::string line(200, 'x');
        for (int i = 0; i < 1500; ++i) {
            core.logText(line);
        }
        ASSERT_GT(fs::file_size(core.m_logFilePath), 256u * 1024u);
    }

    TempFolder outside;
    fs::path victim;
};

TEST_F(DiagnosticFileSafetyTest, ALinkOrAFileAtTheNameIsReplacedAndNoLinkTargetIsTouched) {
    for (const Target& target : targets()) {
        for (const bool planted : {true, false}) {
            SCOPED_TRACE(std::string(target.what) + (planted ? ", links" : ", regular file"));
            const std::vector<std::string> names = namesOfTheNextSeconds(target.prefix);
            for (const std::string& name : names) {
                fs::remove(target.folder / name);
                if (planted) {
                    fs::create_symlink(victim, target.folder / name);
                } else {
                    std::ofstream(target.folder / name) << "an older copy\n";
                }
            }
            EXPECT_TRUE(target.write());
            const fs::path copy = target.folder / names.front();
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(copy)));
            EXPECT_EQ(readFile(copy), readFile(core.m_logFilePath));
            EXPECT_EQ(fs::status(copy).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
            EXPECT_EQ(readFile(victim), "the victim's own text\n");
            // Only the copy and what was planted: no temporary file is left.
            EXPECT_EQ(entriesOf(target.folder), std::set<std::string>(names.begin(), names.end()));
            EXPECT_EQ(entriesOf(outside.path()), std::set<std::string>{"victim.txt"});
        }
    }
}

TEST_F(DiagnosticFileSafetyTest, AFolderThatIsALinkIsTheCallersChoice) {
    fs::create_directory(outside.path() / "shared");
    fs::create_directory_symlink(outside.path() / "shared", folder.path() / "linked");
    core.m_diagnosticFolder = folder.path() / "linked";
    EXPECT_TRUE(core.Dump_Log());
    EXPECT_EQ(readFile(outside.path() / "shared" / namesOfTheNextSeconds("Dump_Log_").front()),
              readFile(core.m_logFilePath));
}

TEST_F(DiagnosticFileSafetyTest, AReadOnlyFolderGetsNothingAndTheDumpSaysSo) {
    for (const Target& target : targets()) {
        SCOPED_TRACE(target.what);
        fs::permissions(target.folder, fs::perms::owner_read | fs::perms::owner_exec);
        const int result = runInRestrictedChild({.withoutCapabilities = true}, [&] { return target.write() ? 1 : 0; });
        fs::permissions(target.folder, fs::perms::owner_all);
        EXPECT_EQ(result, std::string(target.what) == "dump" ? 0 : 1);
        EXPECT_TRUE(fs::is_empty(target.folder));
        EXPECT_EQ(entriesOf(outside.path()), std::set<std::string>{"victim.txt"});
    }
}

TEST_F(DiagnosticFileSafetyTest, ACopyCutShortByAFileSizeLimitLeavesNothing) {
    growTheLog();
    for (const Target& target : targets()) {
        SCOPED_TRACE(target.what);
        // SIGXFSZ at its default, as most callers leave it: the library's
        // writes raise none.
        const int result = runInRestrictedChild({.fileSizeLimit = 64 * 1024}, [&] {
            std::signal(SIGXFSZ, SIG_DFL);
            return target.write() ? 1 : 0;
        });
        EXPECT_EQ(result, std::string(target.what) == "dump" ? 0 : 1);
        EXPECT_TRUE(fs::is_empty(target.folder));
    }
    // Without the limit the same log is copied whole.
    EXPECT_TRUE(core.Dump_Log());
    EXPECT_EQ(readFile(folder.path() / "dumps" / namesOfTheNextSeconds("Dump_Log_").front()),
              readFile(core.m_logFilePath));
}

// A large log that grows while it is copied, by two lines at each read of
// it: the copy is the log as it was when the copy began, to the byte, and
// the copy ends.
TEST_F(DiagnosticFileSafetyTest, ALogThatGrowsWhileItIsCopiedIsCopiedAsItWasWhenTheCopyBegan) {
    for (const Target& target : targets()) {
        SCOPED_TRACE(target.what);
        // A MiB: many reads of the copy's chunks, the first of them long
        // before the log's first end.
        std::ofstream(core.m_logFilePath, std::ios::app) << std::string(1024 * 1024 - 1, 'l') << '\n';
        const std::string atTheStart = wholeFile(core.m_logFilePath);
        {
            const AppendsWhileRead growing(core.m_logFilePath);
            EXPECT_TRUE(target.write());
        }
        EXPECT_GT(AppendsWhileRead::blocksAppended(), 0);
        const fs::path copy = target.folder / namesOfTheNextSeconds(target.prefix).front();
        const std::string copied = wholeFile(copy);
        EXPECT_EQ(copied.size(), atTheStart.size());
        EXPECT_TRUE(copied == atTheStart) << "the copy differs from the log as it was";
        EXPECT_GT(fs::file_size(core.m_logFilePath), atTheStart.size());
    }
}

// Where another user may rename in the log's folder, something else can
// stand at the log's name when a copy is asked for: nothing of it is read,
// nothing holds the call (it runs in a child that an alarm would end) and
// the copy is made empty, as for a log that cannot be opened.
TEST_F(DiagnosticFileSafetyTest, SomethingSwappedInForTheLogIsNotRead) {
    const fs::path log = core.m_logFilePath;
    const fs::path away = folder.path() / "the real log";
    struct Row {
        const char* what;
        std::function<void()> plant;
    };
    std::vector<Row> rows = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0); }},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", log); }},
        {"a folder", [&] { fs::create_directory(log); }},
        {"a hard link to the user's own file", [&] { fs::create_hard_link(victim, log); }},
    };
    if (::geteuid() == 0) {
        rows.push_back({"another user's file", [&] {
                            std::ofstream(log) << "another user's text\n";
                            ASSERT_EQ(::chown(log.c_str(), 65534, 65534), 0);
                        }});
    }
    fs::rename(log, away);
    for (const Target& target : targets()) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(target.what) + ", " + row.what);
            row.plant();
            const int result = runInRestrictedChild({}, [&] {
                ::alarm(5);
                target.write();
                return 0;
            });
            fs::remove_all(log);
            EXPECT_EQ(result, 0);
            const fs::path copy = target.folder / namesOfTheNextSeconds(target.prefix).front();
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(copy)));
            EXPECT_EQ(readFile(copy), "");
            fs::remove(copy);
        }
    }
    fs::rename(away, log);
    EXPECT_EQ(readFile(victim), "the victim's own text\n");
}

} // namespace
