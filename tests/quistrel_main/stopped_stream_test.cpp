// The program as a whole, with the real library and one simulated TARN card,
// started from a terminal or a pipe that stops taking lines as the update
// begins (Ctrl-S pressed in the terminal, a reader that stopped reading), and
// stays stopped: the window goes on, shows the outcome, and the program ends
// soon after the update. Each row runs the program in a child process of its
// own.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "gated_clock.h"
#include "main_fixture.h"
#include "ui/status_text.h"
#include "ui/update_activity.h"
#include "whole_program.h"
#include "window_lookup.h"

namespace quistrel::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr off_t kFullLogSize = 1 << 20;
constexpr auto kLongestRun = std::chrono::seconds(60);

enum class Stream { StoppedTerminal, FullPipe };
enum class MidUpdate { Signal, LogReachesTheSizeLimit, LogFullFromTheStart };

// What the child process does, set before the program starts in it.
struct Script {
    Stream stream;
    MidUpdate mid_update;
    // The standard error the program was started with, kept to stop it.
    int stream_fd = -1;
    std::filesystem::path folder;
};
Script* stream_script = nullptr;
GatedClock* update_clock = nullptr;

std::filesystem::path outcome_shown(const std::filesystem::path& folder) { return folder / "outcome-shown.txt"; }
std::filesystem::path update_ended(const std::filesystem::path& folder) { return folder / "update-ended.txt"; }

std::int64_t steady_now() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void stop_the_stream() {
    if (stream_script->stream == Stream::StoppedTerminal) {
        ::tcflow(stream_script->stream_fd, TCOOFF);
        return;
    }
    // Filled through a description of its own: the program's stays blocking.
    const auto pipe = "/proc/self/fd/" + std::to_string(stream_script->stream_fd);
    const int filler = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    const std::string bytes(4096, 'f');
    while (::write(filler, bytes.data(), bytes.size()) > 0) {
    }
    ::close(filler);
}

void limit_files_to_the_log_size() {
    struct stat log {};
    if (::stat((stream_script->folder / "quistrel.log").c_str(), &log) != 0) std::_Exit(125);
    const rlimit limit{static_cast<rlim_t>(log.st_size), static_cast<rlim_t>(log.st_size)};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(125);
}

// Notes when the update has run and ended, from a thread of its own: the
// window's may be held.
void note_the_update_s_end() {
    std::thread([] {
        const auto deadline = std::chrono::steady_clock::now() + kLongestRun;
        while (!ui::update_activity().running() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        while (ui::update_activity().running() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (!ui::update_activity().running()) std::ofstream(update_ended(stream_script->folder)) << steady_now();
    }).detach();
}

// Once the card shows: stops the stream, clicks Update and does the row's
// deed, holding the update until the window has had time to answer; closes
// the window once it shows the outcome, as the user would. What the window
// shows as it ends is noted.
void act_while_the_stream_stops() {
    if (stream_script == nullptr) return;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
        const auto* status = find_in_window<QLabel>("status_label");
        std::ofstream(outcome_shown(stream_script->folder)) << (status != nullptr ? status->text().toStdString() : "");
    });
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [step = 0]() mutable {
        const auto* version = find_in_window<QLabel>("version_label");
        if (version == nullptr || version->text() != QStringLiteral("0e.07.80.0202ff")) return;
        if (step++ == 0) {
            update_clock->set_open(false);
            stop_the_stream();
            if (stream_script->mid_update == MidUpdate::LogReachesTheSizeLimit) limit_files_to_the_log_size();
            note_the_update_s_end();
            QTest::mouseClick(find_in_window<QPushButton>("update_button"), Qt::LeftButton);
            if (stream_script->mid_update == MidUpdate::Signal) ::kill(::getpid(), SIGTERM);
        } else if (step == 10) {
            update_clock->set_open(true);
        } else if (step > 10 && find_in_window<QPushButton>("exit_button")->isEnabled()) {
            QApplication::closeAllWindows();
        }
    });
    timer->start(20);
}
Q_COREAPP_STARTUP_FUNCTION(act_while_the_stream_stops)

class StoppedStreamTest : public FolderTest {
protected:
    // The program started as main() starts it, from its own folder (the
    // test's, where the build put the shipped files), with `stream` as its
    // standard error.
    [[noreturn]] void run_the_program(Stream stream, MidUpdate mid_update, int stream_fd) const {
        if (::dup2(stream_fd, STDERR_FILENO) != STDERR_FILENO) std::_Exit(125);
        stream_script = new Script{stream, mid_update, stream_fd, folder};
        if (mid_update == MidUpdate::LogFullFromTheStart) {
            for (const char* name : {"quistrel.log", "quistrel-console.log"}) {
                std::ofstream{folder / name};
                std::filesystem::resize_file(folder / name, kFullLogSize - 10);
            }
            const rlimit limit{kFullLogSize, kFullLogSize};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(125);
        }
        update_clock = new GatedClock;
        run_the_whole_program(folder, *update_clock);
    }
};

// The two ends of a pseudo-terminal: the program's, which the test stops,
// and the one the test holds and never reads while the program runs.
struct Ends {
    int program = -1;
    int test = -1;
};

Ends pseudo_terminal() {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return {};
    return {::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC), master};
}

Ends pipe_ends() {
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0) return {};
    return {ends[1], ends[0]};
}

// What the stream took, read once the program has ended.
std::string what_came_through(int fd) {
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    std::string text;
    char chunk[4096];
    for (ssize_t count; (count = ::read(fd, chunk, sizeof chunk)) > 0;) {
        text.append(chunk, static_cast<std::size_t>(count));
    }
    return text;
}

TEST_F(StoppedStreamTest, TheWindowShowsTheOutcomeAndTheProgramEndsSoonAfterTheUpdate) {
    struct Row {
        const char* what;
        Stream stream;
        MidUpdate mid_update;
    };
    for (const Row& row : {
             Row{"a stopped terminal, SIGTERM", Stream::StoppedTerminal, MidUpdate::Signal},
             Row{"a stopped terminal, the log at its size limit", Stream::StoppedTerminal,
                 MidUpdate::LogReachesTheSizeLimit},
             Row{"a stopped terminal, the log full from the start", Stream::StoppedTerminal,
                 MidUpdate::LogFullFromTheStart},
             Row{"a full pipe, SIGTERM", Stream::FullPipe, MidUpdate::Signal},
             Row{"a full pipe, the log at its size limit", Stream::FullPipe, MidUpdate::LogReachesTheSizeLimit},
             Row{"a full pipe, the log full from the start", Stream::FullPipe, MidUpdate::LogFullFromTheStart},
         }) {
        SCOPED_TRACE(row.what);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const Ends ends = row.stream == Stream::StoppedTerminal ? pseudo_terminal() : pipe_ends();
        ASSERT_GE(ends.program, 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ends.test);
            run_the_program(row.stream, row.mid_update, ends.program);
        }
        ::close(ends.program);
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + kLongestRun;
        while (::waitpid(child, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const std::int64_t ended = steady_now();
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
        const std::string came_through = what_came_through(ends.test);
        ::close(ends.test);

        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
        EXPECT_EQ(read_file(outcome_shown(folder)), ui::update_success_message);
        const std::string update_end = read_file(update_ended(folder));
        ASSERT_FALSE(update_end.empty()) << "the update did not end";
        EXPECT_LT(ended - std::stoll(update_end), 3000) << "ms from the update's end to the program's";
        // Nothing was said there once the stream had stopped.
        EXPECT_THAT(came_through, Not(HasSubstr("Received SIGTERM")));
        EXPECT_THAT(came_through, Not(HasSubstr("Firmware update success")));
    }
}

}  // namespace
}  // namespace quistrel::testing
