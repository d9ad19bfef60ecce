#include "log/log_file.h"

#include <cerrno>
#include <mutex>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <spdlog/sinks/base_sink.h>

#include "log/line_format.h"

namespace capture_card::logging {
namespace {

std::string system_error_text(int error) { return std::error_code(error, std::system_category()).message(); }

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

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

// Without O_NONBLOCK a FIFO planted at the path would hold the open forever.
constexpr int kOpenFlags = O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;

}  // namespace

Expected<int, std::string> open_log_descriptor(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), kOpenFlags, kOwnerOnly);
    if (fd < 0) return path.string() + ": " + system_error_text(errno);
    FileDescriptor file(fd);

    struct stat status {};
    if (::fstat(fd, &status) != 0) return path.string() + ": " + system_error_text(errno);
    if (!S_ISREG(status.st_mode)) return path.string() + ": not a regular file";
    if (status.st_uid != ::geteuid()) return path.string() + ": belongs to another user";
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return path.string() + ": " + system_error_text(errno);
    }

    return file.release();
}

Expected<spdlog::sink_ptr, std::string> open_log_file(const std::filesystem::path& path) {
    auto fd = open_log_descriptor(path);
    if (!fd) return fd.error();
    return spdlog::sink_ptr(std::make_shared<AppendingFileSink>(*fd));
}

}  // namespace capture_card::logging
