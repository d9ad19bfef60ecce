#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quistrel::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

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
        for (const auto& folder : {app(), elsewhere(), temporary()}) fs::create_directories(folder);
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
    std::string log_text() const { return read_file(temporary() / "quistrel.log"); }

    // Starts the launcher from `folder`, as a desktop or a terminal would.
    void start_launcher_from(const fs::path& folder) {
        child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::setenv("TMPDIR", temporary().c_str(), 1);
            ::setenv("APPDATA", temporary().c_str(), 1);
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            ::setenv("TELVORAN_SIMULATED_CARDS", "TARN", 1);
            ::unsetenv("LD_LIBRARY_PATH");
            if (::chdir(folder.c_str()) != 0) ::_exit(126);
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

TEST_F(LauncherTest, StartedFromAnotherFolderTheProgramFindsTheCard) {
    start_launcher_from(elsewhere());
    ASSERT_TRUE(log_shows("CAPTURE_CARD_STATE: Connected(")) << log_text();
    EXPECT_THAT(log_text(), HasSubstr("SDK folder \"" + app().string() + "\": setting.cfg found"));
    // Started from a desktop, standard error shows nowhere: the SDK's
    // console lines (the scan's here, a node's permission hint on a real
    // machine) are kept beside the log, which names the file.
    const fs::path console = temporary() / "quistrel-console.log";
    EXPECT_THAT(read_file(console), HasSubstr("Scan Device is completed, 1 device is found.\n"));
    EXPECT_THAT(log_text(), HasSubstr("The SDK's console lines go to " + console.string()));
    EXPECT_EQ(terminate(), 0);
    EXPECT_THAT(log_text(), HasSubstr(" - INFO Received SIGTERM: ending the program\r\n"));
}

}  // namespace
}  // namespace quistrel::testing
