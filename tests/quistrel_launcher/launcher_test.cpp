#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quistrel::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// The program runs as an ordinary user: as root the tests would pass checks
// that users fail (root writes any file, the installed settings included).
uid_t ordinary_user() { return ::geteuid() == 0 ? 65534 : ::geteuid(); }

void give_to(const fs::path& path, uid_t user) {
    if (::geteuid() != 0) return;
    ASSERT_EQ(::chown(path.c_str(), user, user), 0) << path;
    for (const auto& entry : fs::recursive_directory_iterator(path)) {
        ASSERT_EQ(::lchown(entry.path().c_str(), user, user), 0) << entry.path();
    }
}

// How the launcher is started: by whom, with which home and temporary
// folder (none: TMPDIR unset).
struct Start {
    uid_t user = ordinary_user();
    fs::path home;
    std::optional<fs::path> temporary;
};

std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("quistrel_launcher_" + std::to_string(::getpid()));
        fs::remove_all(root);
        for (const auto& folder : {app(), elsewhere(), temporary(), home()}) fs::create_directories(folder);
        fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        // The updater's folder as it is installed.
        fs::copy_file(QUISTREL_PROGRAM, app() / "quistrel");
        fs::copy_file(TELVORAN_LIBRARY, app() / TELVORAN_LIBRARY_NAME);
        fs::copy_file(QUISTREL_LAUNCHER, app() / "quistrel-launcher");
        fs::copy(TELVORAN_SHIPPED_DIR, app());
        // Installed by root, the settings are read-only to the user.
        fs::permissions(app() / "setting.cfg", fs::perms::owner_write, fs::perm_options::remove);
        for (const auto& folder : {temporary(), home()}) give_to(folder, ordinary_user());
    }
    void TearDown() override {
        if (child > 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        if (!root.empty()) fs::remove_all(root);
    }

    fs::path app() const { return root / "app"; }
    fs::path elsewhere() const { return root / "elsewhere"; }
    fs::path temporary() const { return root / "tmp"; }
    fs::path home() const { return root / "home"; }
    // Where the shipped settings send the SDK's log for a user without
    // XDG_DATA_HOME.
    fs::path sdk_log_folder() const { return home() / ".local" / "share" / "Quenmar" / "Orvalt"; }
    fs::path standard_error() const { return root / "stderr.txt"; }
    std::string log_text() const { return read_file(temporary() / "quistrel.log"); }

    // Starts the launcher from `folder`, as a desktop or a terminal would.
    void start_launcher_from(const fs::path& folder, const Start& start) {
        child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // An ordinary user's environment, as a desktop starts programs.
            if (start.temporary) {
                ::setenv("TMPDIR", start.temporary->c_str(), 1);
            } else {
                ::unsetenv("TMPDIR");
            }
            ::unsetenv("XDG_RUNTIME_DIR");
            ::setenv("HOME", start.home.c_str(), 1);
            ::unsetenv("APPDATA");
            ::unsetenv("XDG_DATA_HOME");
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            // A card that already runs the shipped image.
            ::setenv("TELVORAN_SIMULATED_CARDS", "TARN@0e.07.80.0202", 1);
            ::unsetenv("LD_LIBRARY_PATH");
            if (::chdir(folder.c_str()) != 0) ::_exit(126);
            if (!std::freopen(standard_error().c_str(), "w", stderr)) ::_exit(126);
            if (start.user != ::geteuid() &&
                (::setgroups(0, nullptr) != 0 || ::setresgid(start.user, start.user, start.user) != 0 ||
                 ::setresuid(start.user, start.user, start.user) != 0)) {
                ::_exit(125);
            }
            const std::string launcher = (app() / "quistrel-launcher").string();
            ::execl(launcher.c_str(), launcher.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    void start_launcher_from(const fs::path& folder) { start_launcher_from(folder, {.home = home(), .temporary = temporary()}); }

    static bool file_shows(const fs::path& file, const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (read_file(file).find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    bool log_shows(const std::string& text) const { return file_shows(temporary() / "quistrel.log", text); }

    // Ends the program as the desktop would; its exit status.
    std::optional<int> terminate() {
        ::kill(child, SIGTERM);
        int status = 0;
        const pid_t ended = ::waitpid(child, &status, 0);
        child = -1;
        if (ended <= 0 || !WIFEXITED(status)) return std::nullopt;
        return WEXITSTATUS(status);
    }

    fs::path root;
    pid_t child = -1;
};

std::vector<fs::path> sdk_logs_in(const fs::path& folder) {
    std::vector<fs::path> logs;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const auto name = entry.path().filename().string();
        if (name.starts_with("Device_Log_") && name.ends_with(".txt")) logs.push_back(entry.path());
    }
    return logs;
}

std::set<fs::path> files_in(const fs::path& folder) {
    std::set<fs::path> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) names.insert(entry.path());
    return names;
}

// Started by an ordinary user, for whom the installed settings are
// read-only: the SDK writes its log into the user's data folder, keeping 20
// logs there, and nothing into the program's folder.
TEST_F(LauncherTest, StartedFromAnotherFolderTheProgramFindsTheCard) {
    fs::create_directories(sdk_log_folder());
    const auto now = fs::file_time_type::clock::now();
    for (int age = 1; age <= 25; ++age) {
        const auto old = sdk_log_folder() / ("Device_Log_2024-01-01 0h 0m " + std::to_string(age) + "s.txt");
        std::ofstream(old) << "an earlier run\n";
        fs::last_write_time(old, now - std::chrono::hours(age));
    }
    give_to(home(), ordinary_user());
    const auto installed = files_in(app());

    start_launcher_from(elsewhere());
    ASSERT_TRUE(log_shows("CAPTURE_CARD_STATE: Connected(FirmwareVersion { version: \"0e.07.80.0202ff\" })"))
        << log_text();
    EXPECT_THAT(log_text(), HasSubstr("SDK folder \"" + app().string() + "\": setting.cfg found"));
    // Started from a desktop, standard error shows nowhere: the SDK's
    // console lines (the scan's here, a node's permission hint on a real
    // machine) are kept beside the log, which names the file.
    const fs::path console = temporary() / "quistrel-console.log";
    EXPECT_THAT(read_file(console), HasSubstr("Scan Device is completed, 1 device is found.\n"));
    EXPECT_THAT(log_text(), HasSubstr("The SDK's console lines go to " + console.string()));
    EXPECT_EQ(terminate(), 0);
    EXPECT_THAT(log_text(), HasSubstr(" - INFO Received SIGTERM: ending the program\r\n"));

    EXPECT_EQ(files_in(app()), installed);
    for (const auto& output : {standard_error(), console}) {
        EXPECT_THAT(read_file(output), Not(HasSubstr("create log file failed!!!"))) << output;
    }
    const auto logs = sdk_logs_in(sdk_log_folder());
    EXPECT_EQ(logs.size(), 20u);
    const auto new_log = std::find_if(logs.begin(), logs.end(), [](const fs::path& log) {
        return read_file(log).find("starting logger...") != std::string::npos;
    });
    ASSERT_NE(new_log, logs.end());
    EXPECT_EQ(std::count_if(new_log, logs.end(),
                            [](const fs::path& log) { return read_file(log).find("starting logger...") != std::string::npos; }),
              1);
    struct stat owner {};
    ASSERT_EQ(::stat(new_log->c_str(), &owner), 0);
    EXPECT_EQ(owner.st_uid, ordinary_user());
}

// Two users of one machine share one /tmp, on a private one here: a mount
// namespace of the test's own with a fresh tmpfs on /tmp (root only).
class SharedTemporaryFolderTest : public LauncherTest {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "two users on one /tmp need root to switch users and mount /tmp";
        // The updater's folder is laid out first: the build, and so the
        // program it copies, may itself lie under the /tmp about to be hidden.
        LauncherTest::SetUp();
        fs::create_directories(home_of(0));
        own_namespace = ::open("/proc/self/ns/mnt", O_RDONLY | O_CLOEXEC);
        if (own_namespace < 0 || ::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            GTEST_SKIP() << "no mount namespace of our own on this machine: " << std::strerror(errno);
        }
        // Opened in the new namespace, so that it may be bound again below.
        const int fixture = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fixture, 0) << std::strerror(errno);
        if (::mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777") != 0) {
            const int error = errno;
            ::close(fixture);
            GTEST_SKIP() << "no private /tmp on this machine: " << std::strerror(error);
        }
        // A fixture folder under the old /tmp is reached at its own path again.
        if (!fs::exists(root)) {
            fs::create_directories(root);
            const std::string old_root = "/proc/self/fd/" + std::to_string(fixture);
            ASSERT_EQ(::mount(old_root.c_str(), root.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
            fixture_bound = true;
        }
        ::close(fixture);
    }
    void TearDown() override {
        if (fixture_bound) ::umount2(root.c_str(), MNT_DETACH);
        if (own_namespace >= 0) {
            ::setns(own_namespace, CLONE_NEWNS);
            ::close(own_namespace);
        }
        // Back in the machine's own namespace: the fixture is removed where it lies.
        LauncherTest::TearDown();
    }

    fs::path home_of(uid_t user) const { return user == 0 ? root / "root-home" : home(); }
    static fs::path log_of(uid_t user) { return "/tmp/quistrel-" + std::to_string(user) + "/quistrel.log"; }

    int own_namespace = -1;
    bool fixture_bound = false;
};

// Whoever starts the program second gets a window and a log of their own,
// whichever user comes first; nothing planted by a third user at the names
// every user once shared receives a byte.
TEST_F(SharedTemporaryFolderTest, EachUserGetsTheWindowAndALogOfTheirOwn) {
    constexpr uid_t kThirdUser = 12345;
    const fs::path planted_file = "/tmp/quistrel.log";
    const fs::path planted_fifo = "/tmp/quistrel-console.log";
    std::ofstream{planted_file};
    ASSERT_EQ(::mkfifo(planted_fifo.c_str(), 0666), 0);
    for (const auto& planted : {planted_file, planted_fifo}) {
        ASSERT_EQ(::chmod(planted.c_str(), 0666), 0);
        ASSERT_EQ(::chown(planted.c_str(), kThirdUser, kThirdUser), 0);
    }
    // With a reader waiting, a FIFO opened for writing would take the lines.
    const int fifo_reader = ::open(planted_fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fifo_reader, 0);

    const uid_t user = ordinary_user();
    for (const auto& order : {std::vector<uid_t>{0, user}, std::vector<uid_t>{user, 0}}) {
        SCOPED_TRACE("first " + std::to_string(order[0]));
        for (const uid_t starter : {uid_t{0}, user}) fs::remove_all(log_of(starter).parent_path());
        for (const uid_t starter : order) {
            SCOPED_TRACE("user " + std::to_string(starter));
            start_launcher_from(elsewhere(), {.user = starter, .home = home_of(starter)});
            ASSERT_TRUE(file_shows(log_of(starter), "CAPTURE_CARD_STATE: Connected"))
                << read_file(log_of(starter)) << read_file(standard_error());
            EXPECT_EQ(terminate(), 0);
            // Said by the window as it closes: it was there.
            EXPECT_THAT(read_file(log_of(starter)), HasSubstr(" - INFO Received SIGTERM: ending the program\r\n"));
            struct stat folder {};
            ASSERT_EQ(::lstat(log_of(starter).parent_path().c_str(), &folder), 0);
            EXPECT_EQ(folder.st_uid, starter);
            EXPECT_EQ(folder.st_mode & 07777, 0700u);
        }
    }
    EXPECT_EQ(fs::file_size(planted_file), 0u);
    char byte = 0;
    EXPECT_LE(::read(fifo_reader, &byte, 1), 0);
    ::close(fifo_reader);
}

}  // namespace
}  // namespace quistrel::testing
