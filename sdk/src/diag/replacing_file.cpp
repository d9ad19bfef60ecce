#include "diag/replacing_file.h"

#include <cerrno>
#include <cstdio>
#include <random>

#include <fcntl.h>
#include <unistd.h>

#include "platform/write_signal_guard.h"
#include "safe_append/write_whole.h"

namespace VideoConsoleCore {

namespace {
constexpr size_t kBufferSize = 64 * 1024;
// Tries at names nobody else picked; a folder where every one is taken is
// refused rather than waited on.
constexpr int kNameAttempts = 64;
// What of the destination's name the temporary name keeps, so that it
// stays within a file name's length.
constexpr size_t kKeptNameLength = 200;

std::string randomSuffix() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(generator()));
    return text;
}

// Past the file-size limit a write fails with EFBIG, raising no SIGXFSZ in
// the caller's process.
bool writeAll(int fd, const char* data, size_t size) {
    const telvoran::platform::WriteSignalGuard quiet;
    return safe_append::write_whole(fd, data, size) == 0;
}
} // namespace

ReplacingFile::ReplacingFile(const std::filesystem::path& destination) : m_destination(destination) {
    const std::string name = destination.filename().string().substr(0, kKeptNameLength);
    for (int attempt = 0; attempt < kNameAttempts && m_fd < 0; ++attempt) {
        const std::filesystem::path candidate = destination.parent_path() / ("." + name + "." + randomSuffix());
        m_fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_fd >= 0) {
            m_temporary = candidate;
        } else if (errno != EEXIST) {
            break;
        }
    }
    m_buffer.reserve(kBufferSize);
}

ReplacingFile::~ReplacingFile() { discard(); }

bool ReplacingFile::write(std::string_view bytes) {
    if (m_fd < 0 || m_failed) {
        return false;
    }
    if (m_buffer.size() + bytes.size() > kBufferSize && !flushBuffer()) {
        return false;
    }
    if (bytes.size() >= kBufferSize) {
        m_failed = !writeAll(m_fd, bytes.data(), bytes.size());
        return !m_failed;
    }
    m_buffer.append(bytes);
    return true;
}

bool ReplacingFile::flushBuffer() {
    if (!m_failed && !writeAll(m_fd, m_buffer.data(), m_buffer.size())) {
        m_failed = true;
    }
    m_buffer.clear();
    return !m_failed;
}

bool ReplacingFile::commit() {
    if (m_fd < 0 || !flushBuffer()) {
        discard();
        return false;
    }
    const int fd = m_fd;
    m_fd = -1;
    // A file system may report a failed write only at the close.
    if (::close(fd) != 0 || ::rename(m_temporary.c_str(), m_destination.c_str()) != 0) {
        ::unlink(m_temporary.c_str());
        m_temporary.clear();
        return false;
    }
    m_temporary.clear();
    return true;
}

void ReplacingFile::discard() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.empty()) {
        ::unlink(m_temporary.c_str());
        m_temporary.clear();
    }
}

} // namespace VideoConsoleCore
