#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace capture_card::logging {

// Lines for the standard error the program was started with: a terminal, a
// pipe, a file. Nobody may wait on it: a terminal stopped with Ctrl-S, or a
// pipe whose reader has stopped, holds every write to it for as long as it
// likes. One thread of the writer's own writes the lines, in the order they
// were said, from a queue of a bounded number of lines; whoever says a line
// only queues it, outside any lock of theirs, and never waits. A line said
// while the queue is full is dropped, and how many were is said with the
// next line that gets in.
class StartErrorWriter {
public:
    static constexpr std::size_t kCapacity = 64;

    // Writes to `fd`, which it takes and closes once its thread has ended;
    // `prefix` begins the line that counts dropped lines. Throws
    // std::system_error, `fd` not taken, when no thread can be had.
    StartErrorWriter(int fd, std::string prefix, std::size_t capacity = kCapacity);
    // Waits for the thread to write what is queued and end: for tests, whose
    // stream takes every line by then. The program's own writer is never
    // destroyed.
    ~StartErrorWriter();
    StartErrorWriter(const StartErrorWriter&) = delete;
    StartErrorWriter& operator=(const StartErrorWriter&) = delete;

    // Queues `text`, one or more whole lines with their "\n"; never waits.
    void say(std::string text);

    // Waits, `bound` at most, until every line said has been written (or
    // failed to be: a stream that fails takes nothing more from us). Lines
    // dropped and not counted yet are counted in a line of their own first,
    // when the queue has room. False when the bound passed first.
    bool wait_written(std::chrono::milliseconds bound);

private:
    void write_lines();
    std::string dropped_line() const;

    std::mutex mutex_;
    std::condition_variable said_;
    std::condition_variable written_;
    std::deque<std::string> queue_;
    // Lines dropped since the last line that got in.
    std::size_t dropped_ = 0;
    // While the thread holds a line it took from the queue.
    bool writing_ = false;
    bool closing_ = false;
    const int fd_;
    const std::string prefix_;
    const std::size_t capacity_;
    std::thread thread_;
};

// The program's writer for the standard error it was started with: a copy
// of standard error as it is now, taken before standard error goes to the
// console file. Called once, early; `prefix` is the program's, e.g.
// "quistrel: ". When no thread can be had, lines are written at once by
// whoever says them, as before any writer.
void open_start_error(std::string prefix);

// Queues `text` (whole lines, "\n" included) for the standard error the
// program was started with; written to standard error at once before
// open_start_error.
void say_on_start_error(std::string text);

// Waits for the program's writer, 2 s at most, at the program's end: lines
// the stream never takes are then lost with the process, which ends anyway.
void finish_start_error();

}  // namespace capture_card::logging
