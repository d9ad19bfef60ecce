// The plain copy of the log, on request of the class interface.
#include <fstream>

#include "core/video_console_core.h"
#include "diag/diagnostic_files.h"
#include "diag/replacing_file.h"
#include "log/log_path_config.h"

namespace VideoConsoleCore {

bool copyLogLines(const std::filesystem::path& source, const std::filesystem::path& destination) {
    ReplacingFile out(destination);
    if (!out.isOpen()) {
        return false;
    }
    std::ifstream in(source);
    if (!in.is_open()) {
        // No log to copy: the destination is still made, empty.
        out.commit();
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        line += '\n';
        if (!out.write(line)) {
            return false;
        }
    }
    // A copy cut short by a read error is no copy either.
    return !in.bad() && out.commit();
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
