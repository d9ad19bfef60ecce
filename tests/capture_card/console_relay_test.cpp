// Standard error relayed into the console file. Each case runs the relay in
// a child process: it takes the process's standard error.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "log/console_relay.h"
#include "log/lost_lines.h"
#include "log/notice.h"
#include "safe_append/write_whole.h"

namespace capture_card {
namespace {

constexpr int kReadLimitMs = 10000;

// Numbered lines, `size` bytes in all.
std::string numbered_lines(std::size_t size) {
    std::string lines;
    for (int number = 0; lines.size() < size; ++number) lines += fmt::format("console line {:050}\n", number);
    lines.resize(size);
    return lines;
}

// Whether `fd` becomes readable within the bound.
bool readable(int fd) {
    pollfd waiting{fd, POLLIN, 0};
    return ::poll(&waiting, 1, kReadLimitMs) == 1;
}

// What `fd` gives until its end; none when it stays silent past the bound.
std::optional<std::string> read_to_the_end(int fd) {
    std::string text;
    char chunk[4096];
    for (;;) {
        if (!readable(fd)) return std::nullopt;
        const auto count = ::read(fd, chunk, sizeof chunk);
        if (count < 0) return std::nullopt;
        if (count == 0) return text;
        text.append(chunk, static_cast<std::size_t>(count));
    }
}

// Runs `body` in a child process; its wait status, or none when it did not
// end within the bound (it is killed then).
std::optional<int> status_of_child(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) std::_Exit(body());
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadLimitMs);
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return std::nullopt;
        }
        ::usleep(1000);
    }
    return status;
}

// The child's exit code, or -1 when it did not end well within the bound.
int run_in_child(const std::function<int()>& body) {
    const auto status = status_of_child(body);
    return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

// The console file stands in as a pipe the test reads only once the lines
// are written: the relay is then stuck on a full file, with lines still in
// its pipe, as the end begins. The end waits for it: no line is lost.
TEST(ConsoleRelay, TheEndWaitsForTheRelayToCopyWhatItsPipeHolds) {
    int file[2] = {-1, -1};
    int written[2] = {-1, -1};
    ASSERT_EQ(::pipe2(file, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(written, O_CLOEXEC), 0);
    // More than the file's pipe holds, less than it and the relay's pipe.
    const std::string lines = numbered_lines(100 << 10);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(file[0]);
        if (logging::relay_standard_error_to(file[1], "console")) std::_Exit(2);
        if (safe_append::write_whole(STDERR_FILENO, lines.data(), lines.size()) != 0) std::_Exit(3);
        const char done = 1;
        if (::write(written[1], &done, 1) != 1) std::_Exit(4);
        logging::end_console_relay();
        std::_Exit(0);
    }
    ::close(file[1]);
    ::close(written[1]);
    const bool lines_written = readable(written[0]);
    const auto copied = read_to_the_end(file[0]);
    if (!copied) ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(file[0]);
    ::close(written[0]);
    EXPECT_TRUE(lines_written);
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->size(), lines.size());
    EXPECT_TRUE(*copied == lines);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Where the child keeps the notices it would say.
int notices_fd = -1;

void keep_notice(const std::string& line) {
    const std::string text = line + "\n";
    (void)!::write(notices_fd, text.data(), text.size());
}

// A console file that takes nothing: the relay says so once, and keeps
// draining its pipe, so that a writer of a megabyte of lines is never held.
TEST(ConsoleRelay, AFileThatTakesNothingIsSaidOnceAndNoWriterIsHeld) {
    int notices[2] = {-1, -1};
    ASSERT_EQ(::pipe2(notices, O_CLOEXEC), 0);
    const int result = run_in_child([&] {
        notices_fd = notices[1];
        logging::set_notice_writer(keep_notice);
        const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        if (full < 0 || logging::relay_standard_error_to(full, "/dev/full")) return 2;
        const std::string lines = numbered_lines(1 << 20);
        if (safe_append::write_whole(STDERR_FILENO, lines.data(), lines.size()) != 0) return 3;
        logging::end_console_relay();
        return logging::lines_lost() ? 0 : 4;
    });
    ::close(notices[1]);
    const auto said = read_to_the_end(notices[0]);
    ::close(notices[0]);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(said, "/dev/full: a line could not be written (No space left on device); lines are lost from now on\n");
}

// More than the relay's pipe holds: the crash comes while the relay is still
// copying, and its last words wait in the pipe behind these lines.
const std::string lines_before_the_crash = numbered_lines(256 << 10);

void say(const std::string& text) {
    if (safe_append::write_whole(STDERR_FILENO, text.data(), text.size()) != 0) std::_Exit(3);
}

void throw_in_a_thread() {
    std::thread([] { throw std::runtime_error("the thread's last words"); }).join();
}

void abort_after_a_line() {
    say("last words before abort()\n");
    std::abort();
}

// A write to a page that may not be written: a real fault, which no
// sanitizer takes for a bug of its own kind.
void fault_after_a_line() {
    say("last words before a fault\n");
    void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) std::_Exit(4);
    *static_cast<volatile char*>(page) = 1;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// What standard error took before a crash reaches the console file whole,
// every time, behind what came before it; the process then ends by the
// fault signal, as it would have without the relay.
TEST(ConsoleRelay, ACrashsLastWordsReachTheFileAndTheSignalStillEndsTheProcess) {
    struct Row {
        const char* what;
        void (*crash)();
        int signal;
        const char* last_words;
    };
    std::string pattern = (std::filesystem::temp_directory_path() / "console-relay-XXXXXX").string();
    const int made = ::mkstemp(pattern.data());
    ASSERT_GE(made, 0);
    ::close(made);
    const std::filesystem::path console = pattern;
    for (const Row& row : {
             Row{"an uncaught exception in a thread", throw_in_a_thread, SIGABRT,
                 "terminate called after throwing an instance of 'std::runtime_error'\n"
                 "  what():  the thread's last words\n"},
             Row{"abort()", abort_after_a_line, SIGABRT, "last words before abort()\n"},
             Row{"SIGSEGV", fault_after_a_line, SIGSEGV, "last words before a fault\n"},
         }) {
        SCOPED_TRACE(row.what);
        for (int run = 0; run < 20; ++run) {
            SCOPED_TRACE(run);
            const auto status = status_of_child([&] {
                const rlimit no_core{0, 0};
                ::setrlimit(RLIMIT_CORE, &no_core);
                const int file = ::open(console.c_str(), O_WRONLY | O_APPEND | O_TRUNC | O_CLOEXEC);
                if (file < 0 || logging::relay_standard_error_to(file, console)) return 2;
                say(lines_before_the_crash);
                row.crash();
                return 0;
            });
            ASSERT_TRUE(status) << "the child did not end";
            EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == row.signal) << "wait status " << *status;
            const std::string written = read_file(console);
            const std::size_t tail = std::min<std::size_t>(written.size(), 200);
            ASSERT_TRUE(written == lines_before_the_crash + row.last_words)
                << written.size() << " bytes, ending in:\n" << written.substr(written.size() - tail);
        }
    }
    std::filesystem::remove(console);
}

}  // namespace
}  // namespace capture_card
