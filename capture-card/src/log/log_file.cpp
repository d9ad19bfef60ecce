/*
 * Gives the log a file sink. Each record is formatted by the line formatter into one buffer and
 * passed whole to safe_append::write_whole in one call, under base_sink's mutex. A failed write
 * loses only that line. The first failure goes to report_lost_lines, and later records are still
 * written.
 */
#include "log/log_file.h"

#include <mutex>
#include <utility>

#include <unistd.h>

#include <spdlog/sinks/base_sink.h>

#include "log/line_format.h"
#include "log/lost_lines.h"
#include "safe_append/write_whole.h"

namespace capture_card::logging {
namespace {

// Owns one descriptor and closes it once on destruction; a negative value is never closed, and
// copies are deleted so no second close can happen.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }

private:
    int fd_;
};

class AppendingFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    AppendingFileSink(int fd, std::filesystem::path path) : file_(fd), path_(std::move(path)) {
        set_formatter_(make_line_formatter());
    }

protected:
    // Runs under base_sink's mutex, which also guards loss_reported_.
    void sink_it_(const spdlog::details::log_msg& record) override {
        spdlog::memory_buf_t line;
        formatter_->format(record, line);
        const int error = safe_append::write_whole(file_.get(), line.data(), line.size());
        // A full disk must not stop the program: the line is lost, and said
        // to be once.
        if (error == 0 || loss_reported_) return;
        loss_reported_ = true;
        report_lost_lines(path_, error);
    }

    // Lines go straight to the file, so nothing is held here to flush.
    void flush_() override {}

private:
    FileDescriptor file_;
    std::filesystem::path path_;
    bool loss_reported_ = false;
};

}  // namespace

spdlog::sink_ptr log_file_sink(int fd, std::filesystem::path path) {
    return std::make_shared<AppendingFileSink>(fd, std::move(path));
}

}  // namespace capture_card::logging
