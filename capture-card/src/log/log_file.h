#pragma once

#include <filesystem>
#include <memory>

#include <spdlog/sinks/sink.h>

namespace capture_card::logging {

// A log file that records are appended to, each written whole with one write,
// so lines from several threads never interleave and nothing waits in a
// buffer when the process ends. `fd` is a file opened for appending as the
// library opens its own log (safe_append::open_for_append_in, in a folder
// opened as it was checked); the sink owns and closes it. The first line
// the file cannot take, whole or in part, is reported naming `path`
// (report_lost_lines); later lines are still tried.
spdlog::sink_ptr log_file_sink(int fd, std::filesystem::path path);

}  // namespace capture_card::logging
