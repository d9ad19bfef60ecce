// The plain copy of the log, on request of the class interface.
#include <algorithm>
#include <cerrno>

#include <unistd.h>

#include "core/video_console_core.h"
#include "diag/diagnostic_files.h"
#include "diag/replacing_file.h"
#include "log/log_path_config.h"
#include "safe_append/open_for_reading.h"

namespace VideoConsoleCore {

namespace {
constexpr size_t kChunkSize = 64 * 1024;

// Copies the first `size` bytes of `fd`, fewer when the file is cut shorter
// meanwhile; every line ends with a line end, the last one included. False
// on a read or write error.
bool copyLines(int fd, uint64_t size, ReplacingFile& out) {
    std::string chunk(kChunkSize, '\0');
    char last = '\n';
    while (size > 0) {
        const ssize_t got = ::read(fd, chunk.data(), static_cast<size_t>(std::min<uint64_t>(size, chunk.size())));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            break;
        }
        if (!out.write(std::string_view(chunk.data(), static_cast<size_t>(got)))) {
            return false;
        }
        last = chunk[static_cast<size_t>(got) - 1];
        size -= static_cast<uint64_t>(got);
    }
    return last == '\n' || out.write("\n");
}
} // namespace

bool copyLogLines(const std::filesystem::path& source, const std::filesystem::path& destination) {
    ReplacingFile out(destination);
    if (!out.isOpen()) {
        return false;
    }
    // Another user who may rename in the log's folder could have put a FIFO
    // or a link to a device there: only the log as the library made it is
    // read, and only as far as it was written when the copy began.
    const safe_append::OpenedForReading in = safe_append::open_for_reading(source);
    if (in.fd < 0) {
        // No log to copy: the destination is still made, empty.
        out.commit();
        return false;
    }
    const bool copied = copyLines(in.fd, in.size, out);
    ::close(in.fd);
    // A copy cut short by a read error is no copy either.
    return copied && out.commit();
}

bool VideoConsoleCoreImp::Dump_Log() {
    if (m_enableLocalLogging.load() == 0) {
        DeviceStateReport report;
        report.info = "[Dump_Log] ERROR: You have not Enable Local Logging...";
        reportDeviceState(report);
        return false;
    }
    if (m_devicesFound == 0) {
        fileLog("no device found");
    }
    const LogPathConfig pathConfig;
    const std::filesystem::path logFolder = pathConfig.ensureCurrentFolder();
    const std::string name = pathConfig.makeTimestampedName("Dump_Log_");
    const std::filesystem::path folder = m_diagnosticFolder.empty() ? logFolder : m_diagnosticFolder;
    // A copy that could not be written at all is no copy.
    return copyLogLines(m_logFilePath, folder / name);
}

} // namespace VideoConsoleCore
