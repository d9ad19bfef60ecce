#pragma once

#include <optional>
#include <string>

#include <spdlog/sinks/sink.h>

#include "log/log.h"

namespace capture_card::logging {

// Makes `sink` the program's log output and drops records less severe than
// `level`. There is one output per process: a second call is refused with a
// text for the user, and changes nothing.
std::optional<std::string> install_log_output(spdlog::sink_ptr sink, Level level);

}  // namespace capture_card::logging
