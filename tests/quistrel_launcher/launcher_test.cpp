#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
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
using ::testing::IsEmpty;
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
    // Set after the rest of the environment; none: unset.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
    // Started as `2>&-` leaves it.
    bool standard_error_closed = false;
    // Started as `>&-` leaves it, or with standard output on this file
    // (e.g. /dev/full) rather than the test's.
    bool standard_output_closed = false;
    std::optional<fs::path> standard_output_on;
    // What is started instead of the launcher, e.g. scripts/start-quistrel.
    std::optional<fs::path> program;
    // The simulated cards: one that already runs the shipped image.
    std::string cards = "TARN@0e.07.80.0202";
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
        fs::permissions(temporary(), fs::perms::owner_all);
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
    fs::path standard_output() const { return root / "stdout.txt"; }
    std::string log_text() const { return read_file(temporary() / "quistrel.log"); }

    // Starts the launcher from `folder`, as a desktop or a terminal would.
    void start_launcher_from(const fs::path& folder, const Start& start) {
        // Nothing an earlier start wrote is read as this one's.
        fs::remove(standard_error());
        fs::remove(standard_output());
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
            ::setenv("TELVORAN_SIMULATED_CARDS", start.cards.c_str(), 1);
            ::unsetenv("LD_LIBRARY_PATH");
            for (const auto& [name, value] : start.environment) {
                if (value) {
                    ::setenv(name.c_str(), value->c_str(), 1);
                } else {
                    ::unsetenv(name.c_str());
                }
            }
            if (::chdir(folder.c_str()) != 0) ::_exit(126);
            if (!std::freopen(standard_error().c_str(), "w", stderr)) ::_exit(126);
            if (!std::freopen(start.standard_output_on.value_or(standard_output()).c_str(), "w", stdout)) ::_exit(126);
            if (start.standard_error_closed) ::close(STDERR_FILENO);
            if (start.standard_output_closed) ::close(STDOUT_FILENO);
            if (start.user != ::geteuid() &&
                (::setgroups(0, nullptr) != 0 || ::setresgid(start.user, start.user, start.user) != 0 ||
                 ::setresuid(start.user, start.user, start.user) != 0)) {
                ::_exit(125);
            }
            const std::string program = start.program.value_or(app() / "quistrel-launcher").string();
            ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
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

// Installed with no read right for the user, the settings are the
// configuration message, not "no card": the log says which file and why.
TEST_F(LauncherTest, SettingsTheUserCannotReadAreTheConfigurationMessage) {
    fs::permissions(app() / "setting.cfg", fs::perms::none);
    start_launcher_from(app());
    EXPECT_TRUE(log_shows("CAPTURE_CARD_SDK_ERROR: ConfigFileIsMissing")) << log_text();
    EXPECT_THAT(log_text(), HasSubstr(" - ERROR setting.cfg file not found: \"" + (app() / "setting.cfg").string() +
                                      "\": Permission denied\r\n"));
    EXPECT_THAT(log_text(), Not(HasSubstr("NoDeviceFound")));
    EXPECT_EQ(terminate(), 0);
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
        lay_out_before_tmp_is_hidden();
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
        if (root_home_mounted) ::umount2("/root", MNT_DETACH);
        if (fixture_bound) ::umount2(root.c_str(), MNT_DETACH);
        if (own_namespace >= 0) {
            ::setns(own_namespace, CLONE_NEWNS);
            ::close(own_namespace);
        }
        // Back in the machine's own namespace: the fixture is removed where it lies.
        LauncherTest::TearDown();
    }

    fs::path home_of(uid_t user) const { return user == 0 ? root / "root-home" : home(); }

    // What a test copies from the build into the fixture: the build may lie
    // under the /tmp that SetUp hides.
    virtual void lay_out_before_tmp_is_hidden() {}

    // Starts the program, waits for the card's state in `log`, then ends it:
    // the window was there, and the log's folder is the starter's alone.
    void run_until_connected(const Start& start, const fs::path& log) {
        start_launcher_from(elsewhere(), start);
        ASSERT_TRUE(file_shows(log, "CAPTURE_CARD_STATE: Connected")) << read_file(log) << read_file(standard_error());
        EXPECT_EQ(terminate(), 0);
        // Said by the window as it closes: it was there.
        EXPECT_THAT(read_file(log), HasSubstr(" - INFO Received SIGTERM: ending the program\r\n"));
        struct stat folder {};
        ASSERT_EQ(::lstat(log.parent_path().c_str(), &folder), 0);
        EXPECT_EQ(folder.st_uid, start.user);
        EXPECT_EQ(folder.st_mode & 07777, 0700u);
    }

    // root's own home, where a root run's SDK log goes, on a private tmpfs:
    // the machine's own stays as it is.
    bool private_root_home() {
        if (!root_home_mounted) {
            root_home_mounted = fs::is_directory("/root") && ::mount("tmpfs", "/root", "tmpfs", 0, "mode=0700") == 0;
        }
        return root_home_mounted;
    }
    static fs::path log_of(uid_t user) { return "/tmp/quistrel-" + std::to_string(user) + "/quistrel.log"; }

    int own_namespace = -1;
    bool fixture_bound = false;
    bool root_home_mounted = false;
};

constexpr uid_t kThirdUser = 12345;

// Leaves `path` to the third user, whom no program here runs as.
void plant_for_third_user(const fs::path& path) { ASSERT_EQ(::lchown(path.c_str(), kThirdUser, kThirdUser), 0); }

// What a third user can leave at the names the program's logs once had:
// each is to receive nothing.
struct Planted {
    fs::path file = "/tmp/quistrel.log";
    fs::path fifo = "/tmp/quistrel-console.log";
    int fifo_reader = -1;

    void plant() {
        std::ofstream{file};
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
        for (const auto& planted : {file, fifo}) {
            ASSERT_EQ(::chmod(planted.c_str(), 0666), 0);
            plant_for_third_user(planted);
        }
        // With a reader waiting, a FIFO opened for writing would take the lines.
        fifo_reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fifo_reader, 0);
    }
    void expect_untouched() {
        EXPECT_EQ(fs::file_size(file), 0u);
        char byte = 0;
        EXPECT_LE(::read(fifo_reader, &byte, 1), 0);
        ::close(fifo_reader);
        fs::remove(file);
        fs::remove(fifo);
    }
};

// The program's log names in the private /tmp, so that each case starts
// afresh; the fixture's own folder may lie there too and stays.
void clear_program_names_in_tmp() {
    for (const auto& entry : fs::directory_iterator("/tmp")) {
        const auto name = entry.path().filename().string();
        if (name.starts_with("quistrel.") || name.starts_with("quistrel-")) fs::remove_all(entry.path());
    }
}

// Whoever starts the program second gets a window and a log of their own,
// whichever user comes first, with TMPDIR unset or set to the shared /tmp;
// nothing planted by a third user at the names every user once shared
// receives a byte.
TEST_F(SharedTemporaryFolderTest, EachUserGetsTheWindowAndALogOfTheirOwn) {
    const uid_t user = ordinary_user();
    for (const std::optional<fs::path>& tmpdir : {std::optional<fs::path>{}, std::optional<fs::path>{"/tmp"}}) {
        for (const auto& order : {std::vector<uid_t>{0, user}, std::vector<uid_t>{user, 0}}) {
            SCOPED_TRACE("TMPDIR " + tmpdir.value_or("unset").string() + ", first " + std::to_string(order[0]));
            clear_program_names_in_tmp();
            Planted planted;
            planted.plant();
            for (const uid_t starter : order) {
                SCOPED_TRACE("user " + std::to_string(starter));
                run_until_connected({.user = starter, .home = home_of(starter), .temporary = tmpdir}, log_of(starter));
            }
            planted.expect_untouched();
        }
    }
}

// A folder, link, file or FIFO another user made at the victim's
// "quistrel-<uid>" is passed over, with a line naming it, for the victim's
// own cache folder; root, whose name is free, keeps its folder in /tmp.
TEST_F(SharedTemporaryFolderTest, ATakenFolderNameLeadsToTheCacheFolder) {
    const uid_t user = ordinary_user();
    const fs::path taken = log_of(user).parent_path();
    const fs::path elsewhere = "/tmp/elsewhere";
    struct Row {
        const char* what;
        void (*plant)(const fs::path& at, const fs::path& elsewhere);
    };
    for (const Row& row : {
             Row{"a folder", [](const fs::path& at, const fs::path&) { fs::create_directory(at); }},
             Row{"a link", [](const fs::path& at, const fs::path& to) { fs::create_directory_symlink(to, at); }},
             Row{"a file", [](const fs::path& at, const fs::path&) { std::ofstream{at}; }},
             Row{"a FIFO", [](const fs::path& at, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0); }},
         }) {
        SCOPED_TRACE(row.what);
        clear_program_names_in_tmp();
        fs::remove_all(home() / ".cache");
        fs::create_directory(elsewhere);
        fs::permissions(elsewhere, fs::perms::all);
        row.plant(taken, elsewhere);
        plant_for_third_user(taken);
        const fs::path cache_log = home() / ".cache" / "quistrel" / "quistrel.log";
        run_until_connected({.user = user, .home = home()}, cache_log);
        EXPECT_THAT(read_file(standard_error()), HasSubstr("quistrel: " + taken.string() +
                                                           " (for the user alone) passed over: "));
        run_until_connected({.user = 0, .home = home_of(0)}, log_of(0));
        EXPECT_TRUE(fs::is_empty(elsewhere));
        fs::remove_all(elsewhere);
        fs::remove(taken);
    }
}

// Hard links at the log names of a shared TMPDIR to one of the user's own
// files: the file receives nothing, the log goes to the user's own folder.
TEST_F(SharedTemporaryFolderTest, HardLinksAtTheLogNamesReceiveNothing) {
    const uid_t user = ordinary_user();
    // Like /tmp, on the device of the user's home.
    const fs::path shared = root / "shared";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    const fs::path profile = home() / ".profile";
    const std::string profile_text = "export PATH\n";
    std::ofstream(profile) << profile_text;
    give_to(home(), user);
    for (const char* name : {"quistrel.log", "quistrel-console.log"}) fs::create_hard_link(profile, shared / name);
    run_until_connected({.user = user, .home = home(), .temporary = shared},
                        shared / ("quistrel-" + std::to_string(user)) / "quistrel.log");
    EXPECT_EQ(read_file(profile), profile_text);
}

// Two accounts on one machine, the second making every name the first's log
// could go to: both names of the user's own in the shared folders, and the
// user's cache folders, in a cache home and a home that are open to all.
// The user still gets the window and a log, in a new folder whose name
// nobody could guess, which standard error names.
TEST_F(SharedTemporaryFolderTest, EveryNameTakenByAnotherUserLeadsToANewFolder) {
    const uid_t user = ordinary_user();
    clear_program_names_in_tmp();
    const fs::path shared = "/tmp/shared";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    const fs::path own_name = "quistrel-" + std::to_string(user);
    const fs::path cache_home = "/tmp/a-cache";
    fs::create_directory(cache_home);
    fs::permissions(cache_home, fs::perms::all);
    give_to(cache_home, user);
    fs::permissions(home(), fs::perms::all);
    for (const fs::path& taken : {shared / own_name, "/tmp" / own_name, cache_home / "quistrel", home() / ".cache"}) {
        fs::create_directory(taken);
        plant_for_third_user(taken);
    }
    start_launcher_from(elsewhere(), {.user = user,
                                      .home = home(),
                                      .temporary = shared,
                                      .environment = {{"XDG_CACHE_HOME", cache_home.string()}}});
    ASSERT_TRUE(file_shows(standard_error(), "quistrel: the log goes to ")) << read_file(standard_error());
    std::smatch log;
    const std::string said = read_file(standard_error());
    ASSERT_TRUE(std::regex_search(said, log, std::regex("quistrel: the log goes to (/tmp/" + own_name.string() +
                                                        "\\.[A-Za-z0-9]{6}/quistrel\\.log)\n")))
        << said;
    ASSERT_TRUE(file_shows(log[1].str(), "CAPTURE_CARD_STATE: Connected")) << said;
    EXPECT_EQ(terminate(), 0);
    struct stat folder {};
    ASSERT_EQ(::lstat(fs::path(log[1].str()).parent_path().c_str(), &folder), 0);
    EXPECT_EQ(folder.st_uid, user);
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    for (const fs::path& taken : {shared / own_name, "/tmp" / own_name, cache_home / "quistrel", home() / ".cache"}) {
        EXPECT_TRUE(fs::is_empty(taken)) << taken;
    }
}

// Started with standard error closed, the log still gets the program's
// records and the console file the SDK's lines.
TEST_F(SharedTemporaryFolderTest, StartedWithStandardErrorClosedEachFileGetsItsOwnLines) {
    const uid_t user = ordinary_user();
    clear_program_names_in_tmp();
    run_until_connected({.user = user, .home = home(), .standard_error_closed = true}, log_of(user));
    EXPECT_THAT(read_file(log_of(user)), Not(HasSubstr("Scan Device is completed")));
    EXPECT_THAT(read_file(log_of(user).parent_path() / "quistrel-console.log"),
                HasSubstr("Scan Device is completed, 1 device is found.\n"));
}

std::vector<fs::path> owned_by(const fs::path& folder, uid_t owner) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        struct stat status {};
        if (::lstat(entry.path().c_str(), &status) == 0 && status.st_uid == owner) found.push_back(entry.path());
    }
    return found;
}

// `sudo -E` with the card's node out of the user's reach: root, with the
// user's home, temporary and runtime folders, makes and writes nothing of
// theirs, and the user's own next run has both its logs.
TEST_F(SharedTemporaryFolderTest, ARootRunWithTheUsersEnvironmentLeavesNothingBehind) {
    if (!private_root_home()) GTEST_SKIP() << "no private /root on this machine";
    const uid_t user = ordinary_user();
    clear_program_names_in_tmp();
    const fs::path runtime = root / "run-user";
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    give_to(runtime, user);
    const std::vector<std::pair<std::string, std::optional<std::string>>> users_environment = {
        {"XDG_RUNTIME_DIR", runtime.string()}, {"XDG_CACHE_HOME", (home() / ".cache").string()}};

    run_until_connected({.user = 0, .home = home(), .temporary = temporary(), .environment = users_environment},
                        log_of(0));
    EXPECT_THAT(read_file(standard_error()),
                HasSubstr("quistrel: the temporary folder is unknown: TMPDIR=" + temporary().string() +
                          " passed over: belongs to another user\n"));
    for (const auto& folder : {home(), temporary(), runtime}) EXPECT_THAT(owned_by(folder, 0), IsEmpty()) << folder;

    run_until_connected({.user = user, .home = home(), .temporary = temporary(), .environment = users_environment},
                        temporary() / "quistrel.log");
    for (const auto& output : {standard_error(), temporary() / "quistrel-console.log"}) {
        EXPECT_THAT(read_file(output), Not(HasSubstr("create log file failed!!!"))) << output;
    }
    const auto logs = sdk_logs_in(sdk_log_folder());
    EXPECT_EQ(std::count_if(logs.begin(), logs.end(),
                            [](const fs::path& log) { return read_file(log).find("starting logger...") != std::string::npos; }),
              1);
    for (const auto& folder : {home(), temporary(), runtime}) EXPECT_THAT(owned_by(folder, 0), IsEmpty()) << folder;
}

// `su -m` with root's own name in /tmp taken: the user's XDG_CACHE_HOME,
// missing in /tmp, is no place of root's, so it is not made (it would be
// root's, and the user's own programs could no longer make it); root's log
// goes to root's own cache folder, and nothing of the user's is made.
TEST_F(SharedTemporaryFolderTest, ARootRunMakesNoMissingCacheFolderOfTheUsers) {
    if (!private_root_home()) GTEST_SKIP() << "no private /root on this machine";
    clear_program_names_in_tmp();
    const fs::path taken = log_of(0).parent_path();
    fs::create_directory(taken);
    plant_for_third_user(taken);
    const fs::path cache_home = "/tmp/a-cache";
    run_until_connected({.user = 0,
                         .home = home(),
                         .temporary = "/tmp",
                         .environment = {{"XDG_CACHE_HOME", cache_home.string()}}},
                        "/root/.cache/quistrel/quistrel.log");
    EXPECT_FALSE(fs::exists(cache_home));
    EXPECT_THAT(owned_by(home(), 0), IsEmpty());
    fs::remove(taken);
}

// A copy of the repository's layout with a build, for scripts/start-quistrel.
class StartQuistrelTest : public SharedTemporaryFolderTest {
protected:
    void lay_out_before_tmp_is_hidden() override {
        const fs::path repository = repository_copy();
        const fs::path build = repository / "build";
        for (const auto& folder : {repository / "scripts", build / "quistrel", build / "sdk", build / "shipped"}) {
            fs::create_directories(folder);
        }
        fs::copy_file(START_QUISTREL, repository / "scripts" / "start-quistrel");
        fs::copy_file(QUISTREL_PROGRAM, build / "quistrel" / "quistrel");
        fs::copy_file(TELVORAN_LIBRARY, build / "sdk" / TELVORAN_LIBRARY_NAME);
        fs::create_symlink(TELVORAN_LIBRARY_NAME, build / "sdk" / "libTelvoran.so");
        fs::copy(TELVORAN_SHIPPED_DIR, build / "shipped");
        give_to(repository, ordinary_user());
    }

    fs::path repository_copy() const { return root / "repository"; }
};

// Started through scripts/start-quistrel, the program names the places it
// and the library then really write to, whatever the user's folders are
// like; what the script itself would print never stops a start.
TEST_F(StartQuistrelTest, NamesTheLogPlacesTheProgramUses) {
    const uid_t user = ordinary_user();
    const fs::path repository = repository_copy();

    const fs::path theirs = root / "theirs";
    fs::create_directory(theirs);
    fs::permissions(theirs, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    const fs::path runtime = root / "run-user";
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    give_to(runtime, user);
    // The user's own, but others may write to it: the library passes it over.
    const fs::path open_data = root / "open-data";
    fs::create_directory(open_data);
    fs::permissions(open_data, fs::perms::all);
    give_to(open_data, user);
    using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;
    struct Row {
        const char* what;
        uid_t starter;
        std::optional<fs::path> tmpdir;
        Environment environment;
        bool name_taken;
        // A hard link at the log's name in TMPDIR, as a backup leaves one.
        bool log_linked = false;
        // ~/.cache another user's: the cache step is refused.
        bool cache_refused = false;
        bool standard_output_closed = false;
        std::optional<fs::path> standard_output_on;
    };
    std::vector<Row> rows = {
        {"nothing set", user, std::nullopt, {}, false},
        {"relative values", user, "tmp", {{"XDG_RUNTIME_DIR", "run"}, {"XDG_DATA_HOME", "data"}}, false},
        {"the user's own folders", user, temporary(), {{"XDG_DATA_HOME", (home() / "data").string()}}, false},
        {"another user's folders", user, theirs,
         {{"XDG_RUNTIME_DIR", runtime.string()}, {"XDG_DATA_HOME", theirs.string()}}, false},
        {"missing folders", user, root / "missing", {{"XDG_DATA_HOME", (home() / "new-data").string()}}, false},
        {"a data folder others may write to", user, std::nullopt, {{"XDG_DATA_HOME", open_data.string()}}, false},
        {"a taken name in /tmp", user, std::nullopt, {}, true},
        {"a taken name in /tmp and the cache step refused", user, std::nullopt, {}, true, false, true},
        {"the shared /tmp as TMPDIR", user, "/tmp", {}, false},
        {"a hard link at the log's name", user, temporary(), {}, false, true},
        {"standard output closed", user, std::nullopt, {}, false, false, false, true},
        {"standard output on a full device", user, std::nullopt, {}, false, false, false, false, "/dev/full"},
    };
    if (private_root_home()) {
        rows.push_back({"root with the user's environment", 0, temporary(),
                        {{"XDG_RUNTIME_DIR", runtime.string()}, {"XDG_DATA_HOME", (home() / "data").string()}}, false});
        rows.push_back({"root with a relative HOME", 0, std::nullopt, {{"HOME", "home"}}, false});
        rows.push_back({"root without HOME", 0, std::nullopt, {{"HOME", std::nullopt}}, false});
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        clear_program_names_in_tmp();
        fs::remove_all(home() / ".cache");
        if (row.name_taken) {
            fs::create_directory(log_of(row.starter).parent_path());
            plant_for_third_user(log_of(row.starter).parent_path());
        }
        if (row.cache_refused) {
            fs::create_directory(home() / ".cache");
            plant_for_third_user(home() / ".cache");
        }
        if (row.log_linked) {
            fs::remove(temporary() / "quistrel.log");
            std::ofstream(temporary() / "backup.log") << "a backup\n";
            fs::create_hard_link(temporary() / "backup.log", temporary() / "quistrel.log");
            give_to(temporary(), user);
        }
        Environment environment = {{"HOME", home().string()}};
        environment.insert(environment.end(), row.environment.begin(), row.environment.end());
        start_launcher_from(elsewhere(), {.user = row.starter,
                                          .home = home(),
                                          .temporary = row.tmpdir,
                                          .environment = environment,
                                          .standard_output_closed = row.standard_output_closed,
                                          .standard_output_on = row.standard_output_on,
                                          .program = repository / "scripts" / "start-quistrel"});
        ASSERT_TRUE(file_shows(standard_error(), "the SDK's log goes to ")) << read_file(standard_error());
        std::smatch log_place;
        std::smatch sdk_log_place;
        const std::string said = read_file(standard_error());
        ASSERT_TRUE(std::regex_search(said, log_place, std::regex("the log goes to (.*)\n"))) << said;
        ASSERT_TRUE(std::regex_search(said, sdk_log_place, std::regex("quistrel: the SDK's log goes to (.*)\n")))
            << said;
        const fs::path log = log_place[1].str();
        const fs::path sdk_log = sdk_log_place[1].str();
        ASSERT_TRUE(file_shows(log, "CAPTURE_CARD_STATE: Connected")) << said;
        EXPECT_EQ(terminate(), 0);
        EXPECT_THAT(read_file(sdk_log), HasSubstr("starting logger...")) << said;
        fs::remove_all(sdk_log.parent_path());
        if (row.name_taken) fs::remove_all(log_of(row.starter).parent_path());
        if (row.cache_refused) {
            EXPECT_TRUE(std::regex_match(log.string(), std::regex("/tmp/quistrel-" + std::to_string(row.starter) +
                                                                  "\\.[A-Za-z0-9]{6}/quistrel\\.log")))
                << log;
            EXPECT_TRUE(fs::is_empty(home() / ".cache"));
        }
        if (row.log_linked) {
            EXPECT_EQ(log, temporary() / "quistrel-2.log");
            EXPECT_EQ(read_file(temporary() / "backup.log"), "a backup\n");
            for (const char* name : {"backup.log", "quistrel.log", "quistrel-2.log"}) fs::remove(temporary() / name);
        }
    }
    EXPECT_TRUE(fs::is_empty(theirs));
    EXPECT_TRUE(fs::is_empty(open_data));
}

}  // namespace
}  // namespace quistrel::testing
