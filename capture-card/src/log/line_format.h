#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include <spdlog/formatter.h>

#include "log/log.h"

namespace capture_card::logging {

// One line of the program's log file: the time in UTC, the level word and the
// message, ended by CR LF; the target is not written.
//   2024-05-01 10:20:30 UTC - INFO Starting background update thread\r\n
std::string format_line(std::chrono::system_clock::time_point time, Level level, std::string_view message);

// The same line for a sink.
std::unique_ptr<spdlog::formatter> make_line_formatter();

}  // namespace capture_card::logging
