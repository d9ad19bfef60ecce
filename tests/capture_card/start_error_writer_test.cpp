// The writer of the lines for the standard error the program was started
// with, on a stream that takes nothing for a while: a terminal stopped with
// Ctrl-S, a full pipe nobody reads.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "log/start_error_writer.h"

namespace capture_card {
namespace {

constexpr int kWaitLimitMs = 10000;
constexpr std::size_t kCapacity = 4;
constexpr int kLinesSaid = 10;

// A stream the test stops and lets go again: the writer writes to
// `write_end`, the test reads what came through `read_end`.
struct Stream {
    int write_end = -1;
    int read_end = -1;
    // What the stream held before the writer began, read before its lines.
    std::size_t held_before = 0;
    std::function<void()> let_go;
};

// The pipe filled to its last byte before the writer begins.
Stream full_pipe() {
    Stream stream;
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0) return stream;
    ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
    const std::string filler(4096, 'f');
    for (ssize_t count = 0; (count = ::write(ends[1], filler.data(), filler.size())) > 0;) {
        stream.held_before += static_cast<std::size_t>(count);
    }
    ::fcntl(ends[1], F_SETFL, 0);
    stream.write_end = ends[1];
    stream.read_end = ends[0];
    stream.let_go = [] {};
    return stream;
}

// What a terminal's Ctrl-S does (tcflow(TCOOFF)), on a pseudo-terminal whose
// output is passed through as it is.
Stream stopped_terminal() {
    Stream stream;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return stream;
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios settings{};
    if (terminal < 0 || ::tcgetattr(terminal, &settings) != 0) return stream;
    ::cfmakeraw(&settings);
    if (::tcsetattr(terminal, TCSANOW, &settings) != 0 || ::tcflow(terminal, TCOOFF) != 0) return stream;
    stream.write_end = terminal;
    stream.read_end = master;
    stream.let_go = [terminal] { ::tcflow(terminal, TCOON); };
    return stream;
}

// What `fd` gives until `text` has come after `skipped` bytes, or until it
// stays silent past the bound.
std::string read_until_it_ends_with(int fd, std::size_t skipped, const std::string& text) {
    std::string got;
    char chunk[4096];
    while (got.size() < skipped + text.size() || !got.ends_with(text)) {
        pollfd waiting{fd, POLLIN, 0};
        if (::poll(&waiting, 1, kWaitLimitMs) != 1) break;
        const ssize_t count = ::read(fd, chunk, sizeof chunk);
        if (count <= 0) break;
        got.append(chunk, static_cast<std::size_t>(count));
    }
    return got.substr(std::min(skipped, got.size()));
}

std::string numbered_line(int number) { return "line " + std::to_string(number) + "\n"; }

// Nobody who says a line waits while the stream takes nothing, nor does the
// end beyond its bound. Once the stream takes lines again they come in the
// order they were said: those the queue held, then how many were dropped,
// with the next line that got in.
TEST(StartErrorWriter, NobodyWaitsOnAStoppedStreamAndDroppedLinesAreCounted) {
    struct Row {
        const char* what;
        Stream (*make)();
    };
    for (const Row& row :
         {Row{"a full pipe nobody reads", full_pipe}, Row{"a terminal stopped with Ctrl-S", stopped_terminal}}) {
        SCOPED_TRACE(row.what);
        Stream stream = row.make();
        ASSERT_GE(stream.write_end, 0);
        auto writer = std::make_unique<logging::StartErrorWriter>(stream.write_end, "test: ", kCapacity);
        std::promise<void> all_said;
        std::thread sayer([&] {
            for (int number = 0; number < kLinesSaid; ++number) writer->say(numbered_line(number));
            all_said.set_value();
        });
        const bool said_without_waiting =
            all_said.get_future().wait_for(std::chrono::milliseconds(kWaitLimitMs)) == std::future_status::ready;
        const bool written_meanwhile = writer->wait_written(std::chrono::milliseconds(50));
        stream.let_go();
        const std::string after = "the stream takes lines again\n";
        std::string got;
        std::thread reader([&] { got = read_until_it_ends_with(stream.read_end, stream.held_before, after); });
        sayer.join();
        // Once the writer has written what it held: the queue has room again.
        const bool written = writer->wait_written(std::chrono::milliseconds(kWaitLimitMs));
        writer->say(after);
        reader.join();
        writer.reset();
        ::close(stream.read_end);

        EXPECT_TRUE(said_without_waiting);
        EXPECT_FALSE(written_meanwhile);
        EXPECT_TRUE(written);
        // The lines kept, in order, and how many were dropped before each
        // line that got in: the writer may take a line off the queue while
        // the others come, making room for one more.
        std::istringstream lines(got);
        std::vector<int> kept;
        int dropped = 0;
        std::string last;
        for (std::string line; std::getline(lines, line);) {
            int count = 0;
            if (line.starts_with("line ")) {
                kept.push_back(std::stoi(line.substr(5)));
            } else if (std::sscanf(line.c_str(), "test: %d line", &count) == 1) {
                EXPECT_EQ(line, "test: " + std::to_string(count) + (count == 1 ? " line was" : " lines were") +
                                    " dropped here: standard error was not taking lines");
                dropped += count;
            }
            last = line + "\n";
        }
        EXPECT_EQ(last, after) << got;
        EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end())) << got;
        EXPECT_GE(kept.size(), kCapacity) << got;
        EXPECT_EQ(static_cast<int>(kept.size()) + dropped, kLinesSaid) << got;
    }
}

}  // namespace
}  // namespace capture_card
