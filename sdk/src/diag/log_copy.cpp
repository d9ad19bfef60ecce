// The plain copy of the log, on request of the class interface.
#include <fstream>

#include "core/video_console_core.h"
#include "diag/diagnostic_files.h"
#include "log/log_path_config.h"

namespace VideoConsoleCore {

bool copyLogLines(const std::filesystem::path& source, const std::filesystem::path& destination) {
    std::ifstream in(source);
    std::ofstream out(destination, std::ios::trunc);
    if (!in.is_open() || !out.is_open()) {
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        out << line << '\n';
    }
    out.flush();
    return out.good();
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
