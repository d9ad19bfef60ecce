// A log sink on a descriptor opened as every log file is: the log file's name
// is predictable to the second, and the folder may be shared with other users.
#include "log/no_follow_file_sink.h"

#include <mutex>
#include <utility>

#include <unistd.h>

#include <spdlog/details/os.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include "platform/debug_output.h"
#include "platform/write_signal_guard.h"
#include "safe_append/open_for_append.h"
#include "safe_append/write_whole.h"

namespace VideoConsoleCore {

namespace {

class NoFollowFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    NoFollowFileSink(const safe_append::OpenedForAppend& opened, std::filesystem::path path)
        : m_fd(takeOrThrow(opened)), m_path(std::move(path)) {}
    ~NoFollowFileSink() override { ::close(m_fd); }
    NoFollowFileSink(const NoFollowFileSink&) = delete;
    NoFollowFileSink& operator=(const NoFollowFileSink&) = delete;

protected:
    void sink_it_(const spdlog::details::log_msg& message) override {
        spdlog::memory_buf_t formatted;
        formatter_->format(message, formatted);
        if (const int error = writeLine(formatted); error != 0 && !m_lossReported) {
            m_lossReported = true;
            reportLostLines(error);
        }
    }
    // Every line went to the file when it was written.
    void flush_() override {}

private:
    // One write per line when it can: O_APPEND keeps lines of two processes
    // sharing the file whole. A line past the file-size limit fails with
    // EFBIG, raising no SIGXFSZ in the caller's process.
    int writeLine(const spdlog::memory_buf_t& line) const {
        const telvoran::platform::WriteSignalGuard quiet;
        return safe_append::write_whole(m_fd, line.data(), line.size());
    }

    // Said once, even while console output is off, as a log that cannot be
    // made is: the caller must learn that the log lacks lines. Later lines
    // are still tried, since space may come back; nothing is thrown, so
    // spdlog's own error line does not say it a second time.
    void reportLostLines(int error) const {
        telvoran::platform::writeDebugOutput(safe_append::lost_lines_text(m_path, error) + "\n");
    }

    static int takeOrThrow(const safe_append::OpenedForAppend& opened) {
        if (opened.fd < 0) {
            spdlog::throw_spdlog_ex(opened.error);
        }
        return opened.fd;
    }

    int m_fd;
    std::filesystem::path m_path;
    bool m_lossReported = false;
};

std::shared_ptr<spdlog::logger> makeLogger(const std::string& name, const std::filesystem::path& path,
                                           const safe_append::OpenedForAppend& opened) {
    auto logger = std::make_shared<spdlog::logger>(name, std::make_shared<NoFollowFileSink>(opened, path));
    // Levels from the environment, flush level and registration, as
    // spdlog's own factories give them (a second logger of the name throws).
    try {
        spdlog::initialize_logger(logger);
    } catch (const spdlog::spdlog_ex& error) {
        spdlog::throw_spdlog_ex(path.string() + ": " + error.what());
    }
    return logger;
}

} // namespace

std::shared_ptr<spdlog::logger> makeNoFollowFileLogger(const std::string& name, const std::filesystem::path& path) {
    return makeLogger(name, path, safe_append::open_for_append(path));
}

std::shared_ptr<spdlog::logger> makeNoFollowFileLogger(const std::string& name, const safe_append::FolderDescriptor& folder,
                                                       const std::filesystem::path& path) {
    return makeLogger(name, path, safe_append::open_for_append_in(folder, path));
}

} // namespace VideoConsoleCore
