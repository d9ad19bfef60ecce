#pragma once
// Gives a core object a file log that writes to memory, one line per
// message as "level message".
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <spdlog/logger.h>
#include <spdlog/sinks/ostream_sink.h>

#include "core/video_console_core.h"

namespace telvoran::testing {

class FileLogCapture {
public:
    explicit FileLogCapture(VideoConsoleCore::VideoConsoleCoreImp& core) {
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(m_stream, /*force_flush=*/true);
        sink->set_pattern("%l %v");
        core.m_logger = std::make_shared<spdlog::logger>("file-log-capture", sink);
        core.m_logger->set_level(spdlog::level::trace);
        core.m_enableLocalLogging.store(1);
    }

    std::string text() const { return m_stream.str(); }

    // The messages of the info lines, in order.
    std::vector<std::string> infoMessages() const {
        std::vector<std::string> messages;
        std::istringstream lines(m_stream.str());
        const std::string prefix = "info ";
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with(prefix)) {
                messages.push_back(line.substr(prefix.size()));
            }
        }
        return messages;
    }

    void clear() { m_stream.str({}); }

private:
    std::ostringstream m_stream;
};

} // namespace telvoran::testing
