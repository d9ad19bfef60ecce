#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <spdlog/sinks/sink.h>

#include "common/expected.h"

namespace capture_card::logging {

// A log file that records are appended to, each written whole with one write,
// so lines from several threads never interleave and nothing waits in a
// buffer when the process ends.
//
// It is opened as the library opens its own log (safe_append): a symbolic
// link or anything but a regular file at the path is refused, a new file is
// created readable by its owner only, and an existing file that belongs to
// another user is refused. The error is a text for the user.
Expected<spdlog::sink_ptr, std::string> open_log_file(const std::filesystem::path& path);

// The same file opened the same way, as a bare descriptor for the caller to
// own: for another writer that appends whole lines with one write each.
Expected<int, std::string> open_log_descriptor(const std::filesystem::path& path);

// A sink of the same kind on `fd`, a file opened for appending as
// open_log_descriptor opens one (e.g. relative to a checked folder); the
// sink owns and closes it.
spdlog::sink_ptr log_file_sink(int fd);

}  // namespace capture_card::logging
