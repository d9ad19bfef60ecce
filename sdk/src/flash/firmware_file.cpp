// The core object's one firmware file: opened at m_fwFilePath, read or
// written in whole spans, closed together with the loaded image.
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "core/video_console_core.h"
#include "flash/firmware_file.h"
#include "platform/write_signal_guard.h"

namespace VideoConsoleCore {

int32_t hresultFromError(int error) {
    return static_cast<int32_t>(0x80070000u | (static_cast<uint32_t>(error) & 0xFFFFu));
}

namespace {

constexpr std::string_view kDiskFullText =
    "The disk containing dump file has run out of space, so the dump filter has been stopped.\r\n\r\n"
    "You must set a new dump file name or restart the graph to clear this filter error.";

// One call moves at most this many bytes, so the count fits the result.
size_t boundedCount(size_t size) { return std::min<size_t>(size, std::numeric_limits<uint32_t>::max()); }

struct WrittenSpan {
    size_t total = 0;
    int error = 0; // what stopped the write short, 0 for none
};

// The path may name a pipe, and a file stops at the file-size limit: the
// write fails there, raising no signal in the caller's process.
WrittenSpan writeSpan(int file, const uint8_t* data, size_t count) {
    const telvoran::platform::WriteSignalGuard quiet;
    WrittenSpan written;
    while (written.total < count) {
        const ssize_t moved = ::write(file, data + written.total, count - written.total);
        if (moved < 0) {
            if (errno == EINTR) {
                continue;
            }
            written.error = errno;
            break;
        }
        if (moved == 0) {
            break;
        }
        written.total += static_cast<size_t>(moved);
    }
    return written;
}

} // namespace

int32_t VideoConsoleCoreImp::openFirmwareFile(uint32_t mode) {
    if (m_hFwFile != kNoFirmwareFile) {
        return 0;
    }
    const bool forReading = mode != 0;
    // Reading never creates the file. Non-blocking, so that a named pipe at
    // the path cannot stall the open before it is refused below.
    const int flags = forReading ? O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC
                                 : O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC;
    const int file = ::open(m_fwFilePath.c_str(), flags, 0644);
    if (file < 0) {
        return hresultFromError(errno);
    }
    struct stat info {};
    if (::fstat(file, &info) != 0) {
        const int error = errno;
        ::close(file);
        return hresultFromError(error);
    }
    if (forReading && !S_ISREG(info.st_mode)) {
        ::close(file);
        return hresultFromError(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    }
    if (forReading) {
        ::fcntl(file, F_SETFL, ::fcntl(file, F_GETFL) & ~O_NONBLOCK);
    }
    m_hFwFile = file;
    const auto size = static_cast<uint64_t>(info.st_size);
    debugOut(fmt::format("FileSize {} = [{}] [{}]\n", forReading ? "READ" : "WRITE",
                         static_cast<int32_t>(size >> 32), static_cast<int32_t>(size & 0xFFFFFFFFu)));
    return 0;
}

uint32_t VideoConsoleCoreImp::readFileData(std::span<uint8_t> buffer) {
    if (m_hFwFile == kNoFirmwareFile) {
        return 0;
    }
    const size_t count = boundedCount(buffer.size());
    size_t total = 0;
    while (total < count) {
        const ssize_t got = ::read(m_hFwFile, buffer.data() + total, count - total);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            reportFileError(errno);
            break;
        }
        if (got == 0) {
            break;  // end of file: a short read is no error
        }
        total += static_cast<size_t>(got);
    }
    return static_cast<uint32_t>(total);
}

uint32_t VideoConsoleCoreImp::writeFileData(std::span<const uint8_t> data) {
    if (m_hFwFile == kNoFirmwareFile) {
        return 0;
    }
    const size_t count = boundedCount(data.size());
    const WrittenSpan written = writeSpan(m_hFwFile, data.data(), count);
    if (written.total < count) {
        reportFileError(written.error);
    }
    ::fsync(m_hFwFile);
    return static_cast<uint32_t>(written.total);
}

int VideoConsoleCoreImp::closeFirmwareFile() {
    std::vector<uint8_t>().swap(g_FileString);
    if (m_hFwFile != kNoFirmwareFile) {
        ::fsync(m_hFwFile);
        ::close(m_hFwFile);
        m_hFwFile = kNoFirmwareFile;
    }
    return 0;
}

void VideoConsoleCoreImp::reportFileError(int error) {
    // Only a full disk is worth telling; other file errors reach the caller
    // as short counts.
    if (error == ENOSPC) {
        fileLog(kDiskFullText, spdlog::level::err);
    }
}

} // namespace VideoConsoleCore
