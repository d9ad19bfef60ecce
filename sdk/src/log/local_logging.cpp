// The library's file log: one spdlog file logger, named "VideoCapture",
// appended to, made the default logger and flushed at every info message.
#include <filesystem>
#include <exception>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <spdlog/cfg/env.h>
#include <spdlog/spdlog.h>

#include "core/video_console_core.h"
#include "core/wide_text.h"
#include "log/log_path_config.h"
#include "log/log_retention.h"
#include "log/no_follow_file_sink.h"
#include "platform/debug_output.h"

namespace VideoConsoleCore {

namespace {
// Said even while console output is off, as a failed log is: the log is not
// where the user's settings would lead one to look for it.
void tellPassedOverFolders(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        telvoran::platform::writeDebugOutput(line + "\n");
    }
}
} // namespace

void VideoConsoleCoreImp::setupLocalLogging() {
    const LogPathConfig pathConfig;
    m_logFilePath = pathConfig.buildLogFilePath().string();
    spdlog::cfg::load_env_levels();
    // Set before the first line, so that it too reaches the file at once.
    spdlog::flush_on(spdlog::level::info);
    // Under the data folder the log is opened in the log folder as it was
    // checked; when every data folder was refused, the log fails with their
    // reasons.
    if (pathConfig.logsUnderAppData() && !pathConfig.m_logFolder.valid()) {
        logFileFailed(fmt::format("{}", fmt::join(pathConfig.m_passedOverFolders, "\n")));
        return;
    }
    tellPassedOverFolders(pathConfig.m_passedOverFolders);
    try {
        if (pathConfig.logsUnderAppData()) {
            m_logger = makeNoFollowFileLogger(pathConfig.m_loggerName, pathConfig.m_logFolder, m_logFilePath);
        } else {
            m_logger = makeNoFollowFileLogger(pathConfig.m_loggerName, m_logFilePath);
        }
        spdlog::set_default_logger(m_logger);
        fileLog("starting logger...");
        if (pathConfig.logsUnderAppData()) {
            removeOldLogFiles(pathConfig.m_logFolder, m_logFilePath, pathConfig.m_logPrefix, pathConfig.m_logExtension);
        }
    } catch (const std::exception& error) {
        logFileFailed(error.what());
    } catch (...) {
        logFileFailed(m_logFilePath + ": unknown error");
    }
}

void VideoConsoleCoreImp::logFileFailed(std::string_view pathAndReason) {
    m_logger.reset();
    // Said even while console output is off: the caller must learn that no
    // file log will be written, and why.
    telvoran::platform::writeDebugOutput("create log file failed!!!\n");
    telvoran::platform::writeDebugOutput(std::string(pathAndReason) + "\n");
    m_enableLocalLogging.store(0);
}

bool VideoConsoleCoreImp::logText(std::string_view line) {
    if (!m_logger) {
        return false;
    }
    fileLog(line);
    return true;
}

bool VideoConsoleCoreImp::logWideText(std::u16string_view line) {
    if (!m_logger) {
        return false;
    }
    const auto utf8 = telvoran::utf16ToUtf8(line);
    fileLog(utf8 ? std::string_view(*utf8) : std::string_view("(malformed UTF-16 text)"));
    return true;
}

void VideoConsoleCoreImp::debugOut(std::string_view message) const {
    if (m_consoleLogging.load(std::memory_order_relaxed) == 1) {
        telvoran::platform::writeDebugOutput(message);
    }
}

void VideoConsoleCoreImp::fileLog(std::string_view message, spdlog::level::level_enum level) const {
    if (m_enableLocalLogging.load(std::memory_order_relaxed) == 1 && m_logger) {
        m_logger->log(level, "{}", message);
    }
}

void VideoConsoleCoreImp::emitBoth(std::string_view line) const {
    if (m_consoleLogging.load(std::memory_order_relaxed) == 1) {
        std::string withLineFeed(line);
        withLineFeed += '\n';
        telvoran::platform::writeDebugOutput(withLineFeed);
    }
    fileLog(line);
}

} // namespace VideoConsoleCore
