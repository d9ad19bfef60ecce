#include "log/log_file.h"

#include <cerrno>
#include <mutex>
#include <utility>

#include <unistd.h>

#include <spdlog/sinks/base_sink.h>

#include "log/line_format.h"

namespace capture_card::logging {
namespace {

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
    explicit AppendingFileSink(int fd) : file_(fd) { set_formatter_(make_line_formatter()); }

protected:
    void sink_it_(const spdlog::details::log_msg& record) override {
        spdlog::memory_buf_t line;
        formatter_->format(record, line);
        write_all(line.data(), line.size());
    }

    void flush_() override {}

private:
    void write_all(const char* data, std::size_t size) const {
        while (size > 0) {
            const ssize_t written = ::write(file_.get(), data, size);
            if (written < 0) {
                if (errno == EINTR) continue;
                return;  // a full disk must not stop the program; the record is lost
            }
            data += written;
            size -= static_cast<std::size_t>(written);
        }
    }

    FileDescriptor file_;
};

}  // namespace

spdlog::sink_ptr log_file_sink(int fd) { return std::make_shared<AppendingFileSink>(fd); }

}  // namespace capture_card::logging
