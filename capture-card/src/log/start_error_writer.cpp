#include "log/start_error_writer.h"

#include <atomic>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "safe_append/write_whole.h"

namespace capture_card::logging {
namespace {

constexpr std::chrono::milliseconds kLongestEndWait{2000};

}  // namespace

StartErrorWriter::StartErrorWriter(int fd, std::string prefix, std::size_t capacity)
    : fd_(fd), prefix_(std::move(prefix)), capacity_(capacity) {
    thread_ = std::thread([this] { write_lines(); });
}

StartErrorWriter::~StartErrorWriter() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    said_.notify_all();
    thread_.join();
    ::close(fd_);
}

std::string StartErrorWriter::dropped_line() const {
    return fmt::format("{}{} {} dropped here: standard error was not taking lines\n", prefix_, dropped_,
                       dropped_ == 1 ? "line was" : "lines were");
}

void StartErrorWriter::say(std::string text) {
    {
        std::lock_guard lock(mutex_);
        if (queue_.size() >= capacity_) {
            ++dropped_;
            return;
        }
        if (dropped_ > 0) {
            text = dropped_line() + text;
            dropped_ = 0;
        }
        queue_.push_back(std::move(text));
    }
    said_.notify_one();
}

bool StartErrorWriter::wait_written(std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex_);
    if (dropped_ > 0 && queue_.size() < capacity_) {
        queue_.push_back(dropped_line());
        dropped_ = 0;
        said_.notify_one();
    }
    return written_.wait_for(lock, bound, [this] { return queue_.empty() && !writing_; });
}

// The only place that writes to the stream, and with no lock held.
void StartErrorWriter::write_lines() {
    std::unique_lock lock(mutex_);
    for (;;) {
        said_.wait(lock, [this] { return !queue_.empty() || closing_; });
        if (queue_.empty()) return;
        const std::string text = std::move(queue_.front());
        queue_.pop_front();
        writing_ = true;
        lock.unlock();
        // Nowhere else to say that the stream failed: the line is lost.
        (void)safe_append::write_whole(fd_, text.data(), text.size());
        lock.lock();
        writing_ = false;
        if (queue_.empty()) written_.notify_all();
    }
}

namespace {

// Set once, before any thread says a line; never destroyed, since its
// thread may be held by the stream until the process ends.
std::atomic<StartErrorWriter*> program_writer{nullptr};
// The copy of standard error lines are written to at once when no thread
// could be had; standard error itself before open_start_error.
std::atomic<int> written_at_once{STDERR_FILENO};

}  // namespace

void open_start_error(std::string prefix) {
    if (program_writer.load() != nullptr) return;
    const int fd = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) return;
    try {
        program_writer.store(new StartErrorWriter(fd, std::move(prefix)));
    } catch (const std::system_error&) {
        written_at_once.store(fd);
    }
}

void say_on_start_error(std::string text) {
    if (StartErrorWriter* writer = program_writer.load()) {
        writer->say(std::move(text));
        return;
    }
    (void)safe_append::write_whole(written_at_once.load(), text.data(), text.size());
}

void finish_start_error() {
    if (StartErrorWriter* writer = program_writer.load()) {
        writer->wait_written(kLongestEndWait);
    }
}

}  // namespace capture_card::logging
