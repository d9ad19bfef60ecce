// Callers that leave every signal at its default, each in a process of its
// own, while the library's writes fail under them: its log at the file-size
// limit, standard error or standard output a pipe whose reader has gone.
// The library raises neither SIGXFSZ nor SIGPIPE there, so every update runs
// to "UpdateCompleted" and the caller ends as it means to; a log line the
// file cannot take is said once. The rows run side by side: a
// microcontroller update lasts as long as on a real card.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/temp_folder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The log passes it while the card is selected: every later line, each of
// the update thread's too, meets it.
constexpr rlim_t kFileSizeLimit = 1024;
constexpr auto kDeadline = std::chrono::minutes(4);
constexpr std::string_view kLostLines = "a line could not be written (File too large); lines are lost from now on";

enum class Fault { LogAtFileSizeLimit, StandardErrorUnread, StandardOutputUnread };

struct Row {
    std::string name;
    Fault fault;
    fs::path image;
};

const fs::path kMcuImage = fs::path(TELVORAN_SHIPPED_DIR) / "QuenmarTARN_MM32_APP_v0E.07.80.0202_20220615.bin";
const fs::path kBridgeImage = fs::path(TELVORAN_BRIDGE_IMAGES_DIR) / "QuenmarTARN_USB_v24.12.05.01.hex";

// Only the class interface writes to standard output: that row's caller is
// the class interface's, the others the plain functions'.
std::vector<std::string> callerArguments(const Row& row) {
    if (row.fault == Fault::StandardOutputUnread) {
        return {CLASS_CALLER, row.image.string()};
    }
    return {PLAIN_CALLER, "setting.cfg", row.image.string()};
}

// The test's environment, but for where the library looks for its log
// folder and cards.
std::vector<std::string> callerEnvironment(const fs::path& folder) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view variable(*entry);
        if (!variable.starts_with("APPDATA=") && !variable.starts_with("XDG_DATA_HOME=") &&
            !variable.starts_with("TELVORAN_SIMULATED_CARDS=")) {
            environment.emplace_back(variable);
        }
    }
    environment.push_back("XDG_DATA_HOME=" + (folder / "data").string());
    environment.emplace_back("TELVORAN_SIMULATED_CARDS=TARN");
    return environment;
}

std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// In the child, between fork and exec: calls safe there alone.
int unreadPipe() {
    int ends[2];
    if (::pipe(ends) != 0) {
        ::_exit(126);
    }
    ::close(ends[0]);
    return ends[1];
}

[[noreturn]] void becomeCaller(Fault fault, const char* folder, int errorPipe, char* const* arguments,
                               char* const* environment) {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigset_t none;
    sigemptyset(&none);
    if (::sigaction(SIGPIPE, &byDefault, nullptr) != 0 || ::sigaction(SIGXFSZ, &byDefault, nullptr) != 0 ||
        ::sigprocmask(SIG_SETMASK, &none, nullptr) != 0) {
        ::_exit(126);
    }
    const int null = ::open("/dev/null", O_RDWR);
    const int output = fault == Fault::StandardOutputUnread ? unreadPipe() : null;
    const int error = fault == Fault::StandardErrorUnread ? unreadPipe() : errorPipe;
    if (null < 0 || ::dup2(null, STDIN_FILENO) < 0 || ::dup2(output, STDOUT_FILENO) < 0 ||
        ::dup2(error, STDERR_FILENO) < 0 || ::chdir(folder) != 0) {
        ::_exit(126);
    }
    const rlimit limit{kFileSizeLimit, kFileSizeLimit};
    if (fault == Fault::LogAtFileSizeLimit && ::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        ::_exit(126);
    }
    ::execve(arguments[0], arguments, environment);
    ::_exit(127);
}

// One caller's process, its standard error read (unless it is the pipe
// nobody reads) until the process ends.
class CallerRun {
public:
    CallerRun(const Row& row, const fs::path& folder) {
        fs::create_directories(folder);
        fs::copy_file(fs::path(TELVORAN_SHIPPED_DIR) / "setting.cfg", folder / "setting.cfg");
        std::vector<std::string> arguments = callerArguments(row);
        std::vector<std::string> environment = callerEnvironment(folder);
        const std::vector<char*> argumentPointers = pointersTo(arguments);
        const std::vector<char*> environmentPointers = pointersTo(environment);
        int errorPipe[2] = {-1, -1};
        if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            becomeCaller(row.fault, folder.c_str(), errorPipe[1], argumentPointers.data(), environmentPointers.data());
        }
        ::close(errorPipe[1]);
        m_reader = std::thread([this, from = errorPipe[0]] {
            char buffer[4096];
            for (ssize_t got; (got = ::read(from, buffer, sizeof buffer)) != 0;) {
                if (got > 0) {
                    m_standardError.append(buffer, static_cast<size_t>(got));
                } else if (errno != EINTR) {
                    break;
                }
            }
            ::close(from);
        });
    }
    ~CallerRun() { waitUntil(std::chrono::steady_clock::now()); }
    CallerRun(const CallerRun&) = delete;
    CallerRun& operator=(const CallerRun&) = delete;

    // How the process ended; one still running at the deadline is killed.
    std::string waitUntil(std::chrono::steady_clock::time_point deadline) {
        if (m_pid > 0) {
            int status = 0;
            while (::waitpid(m_pid, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (::waitpid(m_pid, &status, WNOHANG) == 0) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, &status, 0);
                m_ending = "still running at the deadline";
            } else {
                m_ending = describe(status);
            }
            m_pid = -1;
        }
        if (m_reader.joinable()) {
            m_reader.join();
        }
        return m_ending;
    }
    const std::string& standardError() const { return m_standardError; }

private:
    static std::string describe(int status) {
        if (WIFSIGNALED(status)) {
            return std::string("ended by ") + ::strsignal(WTERMSIG(status));
        }
        switch (WEXITSTATUS(status)) {
        case 0:
            return "UpdateCompleted";
        case 3:
            return "no card";
        case 4:
            return "image refused";
        case 5:
            return "the update did not complete";
        default:
            return "exit code " + std::to_string(WEXITSTATUS(status));
        }
    }

    pid_t m_pid = -1;
    std::thread m_reader;
    std::string m_standardError;
    std::string m_ending = "not started";
};

size_t occurrences(std::string_view text, std::string_view part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

TEST(CallersWithDefaultSignals, EveryUpdateCompletesWhileTheLibrarysWritesFail) {
    const std::vector<Row> rows = {
        {"log at the file-size limit, microcontroller", Fault::LogAtFileSizeLimit, kMcuImage},
        {"log at the file-size limit, bridge", Fault::LogAtFileSizeLimit, kBridgeImage},
        {"standard error unread, microcontroller", Fault::StandardErrorUnread, kMcuImage},
        {"standard error unread, bridge", Fault::StandardErrorUnread, kBridgeImage},
        {"class interface, standard output unread, microcontroller", Fault::StandardOutputUnread, kMcuImage},
        {"class interface, standard output unread, bridge", Fault::StandardOutputUnread, kBridgeImage},
    };
    const telvoran::testing::TempFolder folder;
    std::vector<std::unique_ptr<CallerRun>> runs;
    for (size_t index = 0; index < rows.size(); ++index) {
        runs.push_back(std::make_unique<CallerRun>(rows[index], folder.path() / std::to_string(index)));
    }
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    for (size_t index = 0; index < rows.size(); ++index) {
        const Row& row = rows[index];
        CallerRun& run = *runs[index];
        EXPECT_EQ(run.waitUntil(deadline), "UpdateCompleted") << row.name << "\n" << run.standardError();
        if (row.fault != Fault::StandardErrorUnread) {
            EXPECT_EQ(occurrences(run.standardError(), kLostLines), row.fault == Fault::LogAtFileSizeLimit ? 1u : 0u)
                << row.name << "\n" << run.standardError();
        }
    }
}

} // namespace
