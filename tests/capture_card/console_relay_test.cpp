// Standard error relayed into the console file. Each case runs the relay in
// a child process: it takes the process's standard error.
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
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

// Runs `body` in a child process; its exit code, or -1 when it did not end
// within the bound (it is killed then).
int run_in_child(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) std::_Exit(body());
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadLimitMs);
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        ::usleep(1000);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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

}  // namespace
}  // namespace capture_card
