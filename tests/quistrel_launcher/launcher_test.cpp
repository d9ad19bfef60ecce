#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quistrel::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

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
        // The updater's folder as it is installed.
        fs::copy_file(QUISTREL_PROGRAM, app() / "quistrel");
        fs::copy_file(TELVORAN_LIBRARY, app() / TELVORAN_LIBRARY_NAME);
        fs::copy_file(QUISTREL_LAUNCHER, app() / "quistrel-launcher");
        fs::copy(TELVORAN_SHIPPED_DIR, app());
    }
    void TearDown() override {
        if (child > 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        fs::remove_all(root);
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
    void start_launcher_from(const fs::path& folder) {
        child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // An ordinary user's environment, as a desktop starts programs.
            ::setenv("TMPDIR", temporary().c_str(), 1);
            ::setenv("HOME", home().c_str(), 1);
            ::unsetenv("APPDATA");
            ::unsetenv("XDG_DATA_HOME");
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            // A card that already runs the shipped image.
            ::setenv("TELVORAN_SIMULATED_CARDS", "TARN@0e.07.80.0202", 1);
            ::unsetenv("LD_LIBRARY_PATH");
            if (::chdir(folder.c_str()) != 0) ::_exit(126);
            if (!std::freopen(standard_error().c_str(), "w", stderr)) ::_exit(126);
            const std::string launcher = (app() / "quistrel-launcher").string();
            ::execl(launcher.c_str(), launcher.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }

    bool log_shows(const std::string& text) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (log_text().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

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

// The SDK writes its log into the user's data folder, keeping 20 logs there,
// and nothing into the program's folder.
TEST_F(LauncherTest, StartedFromAnotherFolderTheProgramFindsTheCard) {
    fs::create_directories(sdk_log_folder());
    const auto now = fs::file_time_type::clock::now();
    for (int age = 1; age <= 25; ++age) {
        const auto old = sdk_log_folder() / ("Device_Log_2024-01-01 0h 0m " + std::to_string(age) + "s.txt");
        std::ofstream(old) << "an earlier run\n";
        fs::last_write_time(old, now - std::chrono::hours(age));
    }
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
    EXPECT_EQ(std::count_if(logs.begin(), logs.end(),
                            [](const fs::path& log) { return read_file(log).find("starting logger...") != std::string::npos; }),
              1);
}

}  // namespace
}  // namespace quistrel::testing
