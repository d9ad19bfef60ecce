#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <thread>

#include <QApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <gmock/gmock.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "fake_sdk.h"
#include "log/log.h"
#include "main/console_output.h"
#include "main/program.h"
#include "main_fixture.h"
#include "ui/launch_ui.h"
#include "ui/support_centre.h"

namespace quistrel::testing {
namespace {

using ::testing::ExitedWithCode;
using ::testing::HasSubstr;
using ::testing::Not;

char program_path[] = "quistrel";
char* program_arguments[] = {program_path, nullptr};

// The program as started by the user, in this (child) process, with the
// given temporary folder; ends the process with the program's exit status.
[[noreturn]] void run_program_with_temporary_folder(const std::filesystem::path& temporary_folder,
                                                    const LaunchUi& launch_ui) {
    ::setenv("TMPDIR", temporary_folder.c_str(), 1);
    std::_Exit(run_program(1, program_arguments, launch_ui));
}

std::optional<std::string> log_two_levels_and_close(int, char**) {
    capture_card::logging::debug("quistrel", "a debug record");
    capture_card::logging::info("quistrel", "an info record");
    return std::nullopt;
}

// What the window would find as its standard input: the file behind it, and
// whether it is open for reading only.
std::optional<std::string> log_standard_input_and_close(int, char**) {
    std::array<char, 256> target{};
    const auto length = ::readlink("/proc/self/fd/0", target.data(), target.size() - 1);
    const int flags = ::fcntl(STDIN_FILENO, F_GETFL);
    capture_card::logging::info("test", "standard input: {}, {}",
                                length > 0 ? std::string(target.data(), static_cast<std::size_t>(length)) : "closed",
                                flags != -1 && (flags & O_ACCMODE) == O_RDONLY ? "read-only" : "writable");
    return std::nullopt;
}

std::optional<std::string> window_cannot_open(int, char**) { return std::string("no display"); }

std::optional<std::string> launch_on_a_missing_platform(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "no-such-platform", 1);
    return ui::launch_ui(argc, argv, capture_card::testing::FakeSdk::table());
}

std::optional<std::string> launch_offscreen(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("QUISTREL_TEST_CLOSE_WINDOW", "1", 1);
    return ui::launch_ui(argc, argv, capture_card::testing::FakeSdk::table());
}

// Once the program's window is up, notes where it stands and closes it, as
// the user would. Only in the child process that asks for it.
void close_the_window_soon() {
    if (qEnvironmentVariableIsEmpty("QUISTREL_TEST_CLOSE_WINDOW")) return;
    QTimer::singleShot(200, [] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            capture_card::logging::info("test", "window at {},{} size {}x{}", window->x(), window->y(),
                                        window->width(), window->height());
        }
        QApplication::closeAllWindows();
    });
}
Q_COREAPP_STARTUP_FUNCTION(close_the_window_soon)

class ProgramTest : public FolderTest {
protected:
    std::string log_text() const { return read_file(folder / "quistrel.log"); }
};

TEST_F(ProgramTest, WritesInfoRecordsAndAboveAndEachStartAppends) {
    for (int start = 0; start < 2; ++start) {
        EXPECT_EXIT(run_program_with_temporary_folder(folder, log_two_levels_and_close), ExitedWithCode(0), "");
    }
    const std::regex two_info_lines("(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d UTC - INFO an info record\r\n){2}");
    EXPECT_TRUE(std::regex_match(log_text(), two_info_lines)) << log_text();
}

// `text` to be matched as it is by a death test's extended regular expression.
std::string escaped_for_regex(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// "quistrel.log", or with `number` above 1 "quistrel-<number>.log", in `folder`.
std::filesystem::path log_name(const std::filesystem::path& folder, int number, const char* stem = "quistrel") {
    return folder / (stem + (number == 1 ? std::string() : "-" + std::to_string(number)) + ".log");
}

// A refused log name (a backup's hard link, a folder) does not stop the
// program: the log goes to the next name in the same folder, nine names in
// all, and one line on standard error says why; the file behind the link
// receives nothing.
TEST_F(ProgramTest, ARefusedLogNameLeadsToANewNameInTheSameFolder) {
    const auto backup = folder / "backup.log";
    struct Row {
        const char* what;
        void (*plant)(const std::filesystem::path& at, const std::filesystem::path& backup);
        const char* reason;
        // How many names, from the first, are refused.
        int refused = 1;
    };
    const auto hard_link = [](const std::filesystem::path& at, const std::filesystem::path& to) {
        std::filesystem::create_hard_link(to, at);
    };
    for (const Row& row : {
             Row{"a hard link", hard_link, "has other links"},
             Row{"a folder", [](const auto& at, const auto&) { std::filesystem::create_directory(at); },
                 "Is a directory"},
             Row{"hard links at the first eight names", hard_link, "has other links", 8},
         }) {
        SCOPED_TRACE(row.what);
        for (int number = 1; number <= 9; ++number) std::filesystem::remove_all(log_name(folder, number));
        std::ofstream(backup) << "a backup\n";
        for (int number = 1; number <= row.refused; ++number) row.plant(log_name(folder, number), backup);
        const auto log = log_name(folder, row.refused + 1);
        EXPECT_EXIT(run_program_with_temporary_folder(folder, log_two_levels_and_close), ExitedWithCode(0),
                    "^quistrel: " + log_name(folder, 1).string() + ": " + row.reason + "; the log goes to " +
                        log.string() + "\n$");
        EXPECT_THAT(read_file(log), HasSubstr("an info record"));
        EXPECT_EQ(read_file(backup), "a backup\n");
    }
}

// A TMPDIR that is no folder, or where none of the nine log names can be
// opened, is named on standard error and passed over for the next choice,
// here a runtime folder of the user's own.
TEST_F(ProgramTest, ATemporaryFolderPassedOverIsNamedAndTheNextChoiceTaken) {
    const auto runtime = folder / "runtime";
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    const auto taken = folder / "taken";
    std::filesystem::create_directory(taken);
    std::filesystem::permissions(taken, std::filesystem::perms::owner_all);
    const auto backup = taken / "backup.log";
    std::ofstream(backup) << "a backup\n";
    for (int number = 1; number <= 9; ++number) std::filesystem::create_hard_link(backup, log_name(taken, number));
    struct Row {
        const char* what;
        std::filesystem::path tmpdir;
        std::string passed_over;
    };
    for (const Row& row : {
             Row{"a missing TMPDIR", folder / "missing",
                 "the temporary folder is unknown: TMPDIR=" + (folder / "missing").string() +
                     " passed over: No such file or directory"},
             Row{"every log name in TMPDIR refused", taken,
                 taken.string() + " (TMPDIR) passed over: no log file can be opened in it: " +
                     log_name(taken, 1).string() + ": has other links"},
         }) {
        SCOPED_TRACE(row.what);
        std::filesystem::remove(runtime / "quistrel.log");
        EXPECT_EXIT(
            {
                ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
                run_program_with_temporary_folder(row.tmpdir, log_two_levels_and_close);
            },
            ExitedWithCode(0),
            "^" + escaped_for_regex("quistrel: " + row.passed_over + "\nquistrel: the log goes to " +
                                    (runtime / "quistrel.log").string() + "\n") +
                "$");
        EXPECT_THAT(read_file(runtime / "quistrel.log"), HasSubstr("an info record"));
    }
    EXPECT_FALSE(std::filesystem::exists(log_name(taken, 10)));
    EXPECT_EQ(read_file(backup), "a backup\n");
}

std::optional<std::string> send_console_lines_and_close(int, char**) {
    send_console_lines_beside_the_log();
    return std::nullopt;
}

// The console file's name refused: the next name is taken, and the log says
// why the first was not.
TEST_F(ProgramTest, ARefusedConsoleNameIsLoggedWithItsReason) {
    const auto backup = folder / "backup.log";
    struct Row {
        const char* what;
        void (*plant)(const std::filesystem::path& at, const std::filesystem::path& backup);
        const char* reason;
    };
    for (const Row& row : {
             Row{"a hard link", [](const auto& at, const auto& to) { std::filesystem::create_hard_link(to, at); },
                 "has other links"},
             Row{"a folder", [](const auto& at, const auto&) { std::filesystem::create_directory(at); },
                 "Is a directory"},
         }) {
        SCOPED_TRACE(row.what);
        std::filesystem::remove(folder / "quistrel.log");
        std::filesystem::remove_all(log_name(folder, 1, "quistrel-console"));
        std::ofstream(backup) << "a backup\n";
        row.plant(log_name(folder, 1, "quistrel-console"), backup);
        EXPECT_EXIT(run_program_with_temporary_folder(folder, send_console_lines_and_close), ExitedWithCode(0), "");
        EXPECT_THAT(log_text(), HasSubstr(" - WARN " + log_name(folder, 1, "quistrel-console").string() + ": " +
                                          row.reason + "; the SDK's console lines go to " +
                                          log_name(folder, 2, "quistrel-console").string() + "\r\n"));
        EXPECT_EQ(read_file(backup), "a backup\n");
    }
}

// Where standard error leads once the program has ended, noted in the
// test's folder.
std::filesystem::path standard_error_note;

void note_where_standard_error_leads() {
    std::ofstream(standard_error_note) << std::filesystem::read_symlink("/proc/self/fd/2").string();
}

const std::string many_console_lines = [] {
    std::string lines;
    for (int number = 0; number < 16384; ++number) lines += fmt::format("console line {:058}\n", number);
    return lines;
}();

// A megabyte of console lines written just before the program ends.
void send_many_console_lines() {
    send_console_lines_beside_the_log();
    for (std::size_t written = 0; written < many_console_lines.size();) {
        const auto count =
            ::write(STDERR_FILENO, many_console_lines.data() + written, many_console_lines.size() - written);
        if (count <= 0) std::_Exit(125);
        written += static_cast<std::size_t>(count);
    }
}

// Whether the window closes or the window system ends the program with
// exit(), at the end standard error leads straight to the console file,
// which holds every console line: the relay has copied all its pipe held.
TEST_F(ProgramTest, AtTheEndStandardErrorIsTheConsoleFileWithEveryLine) {
    standard_error_note = folder / "standard-error-at-the-end.txt";
    struct Row {
        const char* how;
        LaunchUi launch;
        int status;
    };
    for (const Row& row : {
             Row{"the window closes",
                 [](int, char**) -> std::optional<std::string> {
                     send_many_console_lines();
                     return std::nullopt;
                 },
                 0},
             Row{"the window system calls exit()",
                 [](int, char**) -> std::optional<std::string> {
                     send_many_console_lines();
                     std::exit(1);
                 },
                 1},
         }) {
        SCOPED_TRACE(row.how);
        std::filesystem::remove(folder / "quistrel-console.log");
        std::filesystem::remove(standard_error_note);
        EXPECT_EXIT(
            {
                // Run after the program's own exit handler, registered later.
                std::atexit(note_where_standard_error_leads);
                ::setenv("TMPDIR", folder.c_str(), 1);
                const int status = run_program(1, program_arguments, row.launch);
                note_where_standard_error_leads();
                std::_Exit(status);
            },
            ExitedWithCode(row.status), "");
        EXPECT_EQ(read_file(standard_error_note), (folder / "quistrel-console.log").string());
        const std::string console = read_file(folder / "quistrel-console.log");
        EXPECT_EQ(console.size(), many_console_lines.size());
        EXPECT_TRUE(console == many_console_lines);
    }
}

// The folder where the support link's stand-in browser says what it got.
std::filesystem::path browser_report_folder;

// Clicks the support link on a platform that starts the desktop's
// xdg-open, here a stand-in that lists its open descriptors, and waits
// (10 s at most) for the list. What the relay's pipe is, as standard error
// shows it, is noted first.
std::optional<std::string> follow_the_support_link_and_close(int argc, char** argv) {
    send_console_lines_beside_the_log();
    std::ofstream(browser_report_folder / "relay-pipe.txt") << std::filesystem::read_symlink("/proc/self/fd/2").string();
    ::setenv("QT_QPA_PLATFORM", "vnc:port=0", 1);
    const QGuiApplication application(argc, argv);
    ui::on_support_link_clicked();
    const auto report = browser_report_folder / "browser-descriptors.txt";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(report) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

// A browser the support link starts may outlive the program: its standard
// error is the console file itself, and no end of the relay's pipe, which
// would break once the program has ended, is among its descriptors.
TEST_F(ProgramTest, AProgramTheSupportLinkStartsGetsTheConsoleFileForItsStandardError) {
    browser_report_folder = folder;
    const auto bin = folder / "bin";
    std::filesystem::create_directory(bin);
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\n"
                                       "cd /proc/$$/fd || exit 1\n"
                                       "for fd in *; do echo \"$fd $(readlink $fd)\"; done >\"$0.part\"\n"
                                       "mv \"$0.part\" " << folder / "browser-descriptors.txt" << "\n";
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    EXPECT_EXIT(
        {
            const char* path = std::getenv("PATH");
            ::setenv("PATH", (bin.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")).c_str(), 1);
            run_program_with_temporary_folder(folder, follow_the_support_link_and_close);
        },
        ExitedWithCode(0), "");
    const std::string descriptors = read_file(folder / "browser-descriptors.txt");
    const std::string relay_pipe = read_file(folder / "relay-pipe.txt");
    ASSERT_THAT(relay_pipe, ::testing::StartsWith("pipe:"));
    EXPECT_THAT(descriptors, HasSubstr("\n2 " + (folder / "quistrel-console.log").string() + "\n")) << descriptors;
    EXPECT_THAT(descriptors, Not(HasSubstr(relay_pipe))) << descriptors;
}

// Started with `<&-`, standard input alone closed: it is opened on
// /dev/null before anything else, so the log file, opened next, does not
// take its number and stays out of reach of whatever reads standard input.
TEST_F(ProgramTest, StartedWithStandardInputClosedTheProgramReadsFromDevNull) {
    EXPECT_EXIT(
        {
            ::close(STDIN_FILENO);
            run_program_with_temporary_folder(folder, log_standard_input_and_close);
        },
        ExitedWithCode(0), "");
    EXPECT_THAT(log_text(), HasSubstr(" - INFO standard input: /dev/null, read-only\r\n"));
}

TEST_F(ProgramTest, AWindowThatCannotOpenIsLoggedAsAnErrorAndEndsTheProgram) {
    EXPECT_EXIT(run_program_with_temporary_folder(folder, window_cannot_open), ExitedWithCode(EXIT_FAILURE), "");
    EXPECT_THAT(log_text(), HasSubstr(" UTC - ERROR Qt failed to open the window: \"no display\"\r\n"));
}

TEST_F(ProgramTest, QtFailingToReachTheWindowSystemIsLoggedAsAnError) {
    EXPECT_EXIT(run_program_with_temporary_folder(folder, launch_on_a_missing_platform), ExitedWithCode(EXIT_FAILURE),
                "");
    // One line, Qt's own message escaped in it, with the cause Qt gave just before.
    std::smatch record;
    const auto text = log_text();
    ASSERT_TRUE(std::regex_search(text, record, std::regex(" UTC - ERROR Qt failed to open the window: ([^\r\n]*)\r\n")))
        << text;
    EXPECT_THAT(record[1].str(), HasSubstr("no Qt platform plugin could be initialized"));
    EXPECT_THAT(record[1].str(), HasSubstr("\\n\\nAvailable platform plugins are:"));
    EXPECT_THAT(record[1].str(), HasSubstr("Qt's last warnings: \"qt.qpa.plugin: Could not find the Qt platform plugin "
                                           "\\\"no-such-platform\\\""));
    EXPECT_THAT(text, Not(HasSubstr("background update thread")));
}

TEST_F(ProgramTest, LogsTheCommandLineOpensTheWindowCentredAndEndsWellWhenItCloses) {
    static char force[] = "-f";
    static char* arguments[] = {program_path, force, nullptr};
    EXPECT_EXIT(
        {
            ::setenv("TMPDIR", folder.c_str(), 1);
            std::_Exit(run_program(2, arguments, launch_offscreen));
        },
        ExitedWithCode(0), "");
    EXPECT_THAT(log_text(), HasSubstr(" UTC - INFO Command line options: [\"quistrel\", \"-f\"]\r\n"));
    // The headless platform has one screen of 800 x 800.
    EXPECT_THAT(log_text(), HasSubstr(" UTC - INFO window at 170,200 size 460x400\r\n"));
}

}  // namespace
}  // namespace quistrel::testing
