// The program as a whole, with the real library and one simulated TARN card,
// started as main() starts it, told to end by a signal: at once when idle,
// only after the update when one runs. Each case runs the program in a child
// process of its own.
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "gated_clock.h"
#include "lib/capture_card.h"
#include "log/log.h"
#include "main/program.h"
#include "main/stream_write_signals.h"
#include "main_fixture.h"
#include "ui/termination_signals.h"
#include "ui/update_activity.h"
#include "whole_program.h"
#include "window_lookup.h"

namespace quistrel::testing {
namespace {

using ::testing::ExitedWithCode;
using ::testing::HasSubstr;
using ::testing::Not;

GatedClock* gated_clock = nullptr;

// What the desktop or the terminal sends once the card is shown, or once the
// update has begun.
int signal_mid_update = SIGTERM;

// What the program was started with ignored, sent while it is idle.
std::vector<int> signals_ignored_at_start;

// exit() runs the leak check of sanitizer builds, which then finds what the
// window system's libraries (fontconfig) keep until a normal end: the test
// program is not the place to judge them.
std::atomic<bool> exiting_like_qt{false};

bool card_reported() {
    const auto* version = find_in_window<QLabel>("version_label");
    return version != nullptr && version->text() == QStringLiteral("0e.07.80.0202ff");
}

// What the user (and then the desktop) does, step by step on a timer; only
// in the child process that asks for it.
void act_on_the_window() {
    const QByteArray script = qgetenv("QUISTREL_TEST_SIGNAL");
    if (script.isEmpty()) return;
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [script, step = 0, signalled_at = 0]() mutable {
        if (!card_reported()) return;
        if (script == "idle") {
            if (step++ == 0) ::kill(::getpid(), signal_mid_update);
            return;
        }
        if (script == "ignored-while-idle") {
            // The window still on its timer a few ticks later: the ignored
            // signals left it up, and only SIGTERM ends it.
            if (step == 0) {
                for (const int signal : signals_ignored_at_start) ::kill(::getpid(), signal);
            } else if (step == 5) {
                ::kill(::getpid(), SIGTERM);
            }
            ++step;
            return;
        }
        ++step;
        if (signalled_at == 0) {
            gated_clock->set_open(false);
            QTest::mouseClick(find_in_window<QPushButton>("update_button"), Qt::LeftButton);
            signalled_at = step;
            if (script == "mid-update") ::kill(::getpid(), signal_mid_update);
        } else if ((script == "display-lost" || script == "qt-fatal") && ui::update_activity().running()) {
            std::thread([] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                gated_clock->set_open(true);
            }).detach();
            if (script == "qt-fatal") qFatal("The display went away for good");
            // What Qt does when the connection to the X server breaks, once
            // the update has begun.
            qWarning("The X11 connection broke (error 1). Did the X11 server die?");
            exiting_like_qt = true;
            std::exit(1);
        } else if (step == signalled_at + 10) {
            gated_clock->set_open(true);
        }
    });
    timer->start(20);
}
Q_COREAPP_STARTUP_FUNCTION(act_on_the_window)

class TerminationTest : public FolderTest {
protected:
    // The program started from its own folder (the test's, where the build
    // put the shipped files), with one simulated TARN card; its standard
    // error goes to the console file beside the log, as main() sends it.
    [[noreturn]] void run_the_program(const char* script) const {
        ::setenv("QUISTREL_TEST_SIGNAL", script, 1);
        gated_clock = new GatedClock;
        run_the_whole_program(folder, *gated_clock);
    }

    std::string log_text() const { return read_file(folder / "quistrel.log"); }
    std::string console_text() const { return read_file(folder / "quistrel-console.log"); }

    // Where a line ending in `message` stands in the log; npos when absent.
    std::size_t position_of(const std::string& message, const char* level = "INFO") const {
        return log_text().find(std::string(" - ") + level + " " + message + "\r\n");
    }

    // The signal named `signal` was received during the update, which then
    // ran to its end, and only then the program ended.
    void expect_the_update_ran_to_its_end(const std::string& signal) const {
        const auto deferred = position_of("Received " + signal +
                                          " while the firmware update runs: the program ends once it has ended");
        const auto success = position_of("Firmware update success: true");
        const auto ending = position_of("The firmware update has ended: ending the program");
        EXPECT_NE(deferred, std::string::npos) << log_text();
        EXPECT_NE(success, std::string::npos) << log_text();
        EXPECT_NE(ending, std::string::npos) << log_text();
        EXPECT_LT(deferred, success);
        EXPECT_LT(success, ending);
    }
};

// Each signal whose default action would end the process: the Ctrl-C and
// Ctrl-\ of a terminal, a desktop's SIGTERM, timers and user signals sent
// by other programs.
std::vector<int> answered_samples() { return {SIGTERM, SIGQUIT, SIGUSR1, SIGALRM, SIGRTMIN + 3}; }

TEST_F(TerminationTest, WhenIdleASignalEndsTheProgramAtOnceWithALine) {
    for (const int signal : {SIGTERM, SIGQUIT}) {
        SCOPED_TRACE(ui::signal_name(signal));
        std::filesystem::remove(folder / "quistrel.log");
        EXPECT_EXIT(
            {
                signal_mid_update = signal;
                run_the_program("idle");
            },
            ExitedWithCode(0), Not(HasSubstr("quistrel: Received")));
        EXPECT_NE(position_of("Received " + ui::signal_name(signal) + ": ending the program"), std::string::npos)
            << log_text();
        EXPECT_THAT(log_text(), Not(HasSubstr("Flashing firmware")));
    }
}

// Under `nohup` the program starts with SIGHUP ignored, in a job a script
// starts with `&` with SIGINT and SIGQUIT ignored: they stay ignored.
TEST_F(TerminationTest, ASignalIgnoredAtTheStartLeavesTheIdleWindowUp) {
    for (const std::vector<int>& ignored : {std::vector<int>{SIGHUP}, std::vector<int>{SIGINT, SIGQUIT}}) {
        SCOPED_TRACE(ui::signal_name(ignored.front()));
        std::filesystem::remove(folder / "quistrel.log");
        EXPECT_EXIT(
            {
                for (const int signal : ignored) std::signal(signal, SIG_IGN);
                signals_ignored_at_start = ignored;
                run_the_program("ignored-while-idle");
            },
            ExitedWithCode(0), "");
        EXPECT_NE(position_of("Received SIGTERM: ending the program"), std::string::npos) << log_text();
        for (const int signal : ignored) {
            EXPECT_THAT(log_text(), Not(HasSubstr("Received " + ui::signal_name(signal))));
        }
    }
}

TEST_F(TerminationTest, MidUpdateASignalWaitsForTheUpdateToEnd) {
    for (const int signal : answered_samples()) {
        const std::string name = ui::signal_name(signal);
        SCOPED_TRACE(name);
        std::filesystem::remove(folder / "quistrel.log");
        std::filesystem::remove(folder / "quistrel-console.log");
        // Said where the signal came from, too: a terminal's Ctrl-C that
        // seems to do nothing would be pressed again, or the terminal closed.
        // The console file, which the user does not watch, is not that place.
        const std::string answer = "quistrel: Received " + name +
                                   " while the firmware update runs: the program ends once the update has finished\n";
        EXPECT_EXIT(
            {
                signal_mid_update = signal;
                run_the_program("mid-update");
            },
            ExitedWithCode(0), HasSubstr(answer));
        EXPECT_THAT(console_text(), HasSubstr("Scan Device is completed"));
        EXPECT_THAT(console_text(), Not(HasSubstr(answer)));
        expect_the_update_ran_to_its_end(name);
    }
}

void with_standard_error_on_a_pipe_without_reader() {
    int ends[2] = {-1, -1};
    if (::pipe(ends) != 0 || ::dup2(ends[1], STDERR_FILENO) != STDERR_FILENO) std::_Exit(125);
    ::close(ends[0]);
    ::close(ends[1]);
}

void with_standard_error_on_a_file_at_the_size_limit(const std::filesystem::path& folder) {
    constexpr off_t kLimit = 64 << 20;
    const int file = ::open((folder / "standard-error").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const rlimit limit{kLimit, kLimit};
    if (file < 0 || ::ftruncate(file, kLimit) != 0 || ::dup2(file, STDERR_FILENO) != STDERR_FILENO ||
        ::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        std::_Exit(125);
    }
    ::close(file);
}

// The standard error the program was started with sends the signal's answer
// to a pipe whose reader has gone (`| tee` ended by the terminal's Ctrl-C, a
// dropped ssh session), or to a file at the file-size limit: the answer is
// lost, the update runs to its end and its outcome is logged.
TEST_F(TerminationTest, AnAnswerThatCannotBeWrittenLeavesTheUpdateToRunToItsEnd) {
    struct Row {
        const char* standard_error;
        int signal;
        void (*unwritable)(const std::filesystem::path& folder);
    };
    for (const Row& row : {
             Row{"a pipe whose reader has gone", SIGHUP,
                 [](const std::filesystem::path&) { with_standard_error_on_a_pipe_without_reader(); }},
             Row{"a file at the size limit", SIGINT, with_standard_error_on_a_file_at_the_size_limit},
         }) {
        SCOPED_TRACE(row.standard_error);
        std::filesystem::remove(folder / "quistrel.log");
        EXPECT_EXIT(
            {
                row.unwritable(folder);
                signal_mid_update = row.signal;
                run_the_program("mid-update");
            },
            ExitedWithCode(0), "");
        expect_the_update_ran_to_its_end(ui::signal_name(row.signal));
    }
}

// Qt ends the program mid-update, by exit() when the display is lost, by
// its fatal message otherwise: either is logged, and the program waits for
// the update to end first.
TEST_F(TerminationTest, QtEndingTheProgramMidUpdateIsLoggedAndTheUpdateRunsToItsEnd) {
    struct Row {
        const char* script;
        // The start of the error record, and what it holds.
        const char* reported;
        const char* said;
        const char* ending;
    };
    for (const Row& row : {
             Row{"display-lost", " - ERROR The window system ended the program; Qt's last warnings: ",
                 "\"default: The X11 connection broke (error 1). Did the X11 server die?\"\r",
                 "The window system ended the program"},
             Row{"qt-fatal", " - ERROR Qt failed to open the window: ", "\"The display went away for good\"",
                 "Qt ended the program"},
         }) {
        SCOPED_TRACE(row.script);
        std::filesystem::remove(folder / "quistrel.log");
        EXPECT_EXIT(run_the_program(row.script), ExitedWithCode(1), "");
        const auto reported = log_text().find(row.reported);
        EXPECT_THAT(log_text().substr(reported, log_text().find('\n', reported) - reported), HasSubstr(row.said));
        const auto waiting =
            position_of(std::string(row.ending) + " while the firmware update runs: waiting for it to end", "WARN");
        const auto success = position_of("Firmware update success: true");
        const auto ended = position_of("The firmware update has ended: the program ends");
        ASSERT_NE(reported, std::string::npos) << log_text();
        ASSERT_NE(waiting, std::string::npos) << log_text();
        ASSERT_NE(success, std::string::npos) << log_text();
        ASSERT_NE(ended, std::string::npos) << log_text();
        EXPECT_LT(reported, waiting);
        EXPECT_LT(waiting, success);
        EXPECT_LT(success, ended);
    }
}

std::optional<std::string> log_that_the_window_would_open(int, char**) {
    capture_card::logging::info("test", "the window would open");
    return std::nullopt;
}

// Before the window listens no update can run: a signal ends the start as
// it always did, but without the core file of SIGQUIT's default.
TEST_F(TerminationTest, BeforeTheWindowListensASignalEndsTheProgram) {
    for (const auto& [sent, ending] : {std::pair{SIGQUIT, SIGTERM}, std::pair{SIGUSR1, SIGUSR1}}) {
        SCOPED_TRACE(ui::signal_name(sent));
        EXPECT_EXIT(
            {
                ui::catch_answered_signals();
                ::raise(sent);
                std::_Exit(0);
            },
            ::testing::KilledBySignal(ending), "");
    }
}

// The first thing the program writes may say which folder was passed over
// for the log: with standard error on a pipe whose reader has gone, that
// write must already find SIGPIPE answered.
[[noreturn]] void start_with_standard_error_on_a_broken_pipe(const std::filesystem::path& runtime_folder) {
    with_standard_error_on_a_pipe_without_reader();
    ::setenv("TMPDIR", "relative", 1);
    ::setenv("XDG_RUNTIME_DIR", runtime_folder.c_str(), 1);
    static char program[] = "quistrel";
    static char* arguments[] = {program, nullptr};
    std::_Exit(run_program(1, arguments, log_that_the_window_would_open));
}

TEST_F(TerminationTest, AStartWithStandardErrorOnABrokenPipeLogsAndEnds) {
    EXPECT_EXIT(start_with_standard_error_on_a_broken_pipe(folder), ExitedWithCode(0), "");
    EXPECT_NE(position_of("the window would open"), std::string::npos) << log_text();
}

// What a program started by the updater (the browser of the support link)
// finds: an ignored signal would stay ignored across exec, and a browser
// with SIGPIPE ignored outlives the pipe it writes to.
std::string signal_masks_of_a_started_program() {
    int out[2] = {-1, -1};
    if (::pipe(out) != 0) return "no pipe";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    static char cat[] = "cat";
    static char status[] = "/proc/self/status";
    char* arguments[] = {cat, status, nullptr};
    pid_t child = -1;
    const int spawned = ::posix_spawnp(&child, "cat", &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    std::array<char, 4096> buffer{};
    for (ssize_t count; (count = ::read(out[0], buffer.data(), buffer.size())) > 0;) {
        text.append(buffer.data(), static_cast<std::size_t>(count));
    }
    ::close(out[0]);
    if (spawned != 0) return "cat did not start";
    ::waitpid(child, nullptr, 0);
    std::string masks;
    for (const char* field : {"SigIgn:", "SigCgt:"}) {
        const auto at = text.find(field);
        if (at != std::string::npos) masks += text.substr(at, text.find('\n', at) - at + 1);
    }
    return masks;
}

// Compared with what a program started before the program's own signal
// set-up finds, for the C library's own signals, which nobody else sets.
[[noreturn]] void start_a_program_after_the_signal_set_up() {
    for (int signal = 1; signal <= SIGRTMAX; ++signal) std::signal(signal, SIG_DFL);
    const std::string before = signal_masks_of_a_started_program();
    ignore_stream_write_signals();
    const bool caught = ui::catch_answered_signals();
    const std::string after = signal_masks_of_a_started_program();
    std::fprintf(stderr, "caught: %d\nbefore:\n%safter:\n%s", caught ? 1 : 0, before.c_str(), after.c_str());
    std::_Exit(caught && !before.empty() && before == after ? 0 : 1);
}

TEST_F(TerminationTest, AProgramItStartsGetsEverySignalAtItsDefault) {
    EXPECT_EXIT(start_a_program_after_the_signal_set_up(), ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quistrel::testing

extern "C" int __lsan_is_turned_off() { return quistrel::testing::exiting_like_qt ? 1 : 0; }
