#pragma once
// Old log files are removed when a new one is started, so that a folder a
// program starts from again and again does not fill up without end.
#include <cstddef>
#include <filesystem>
#include <string_view>

namespace VideoConsoleCore {

// How many log files a log folder keeps, the one being written included.
inline constexpr std::size_t kKeptLogFiles = 20;

// Keeps `logFile` and the newest `keep` - 1 other regular files of its folder
// whose names begin with `prefix` and end with `extension` (newest by time
// of last change), and removes the older ones. Links, folders and other
// names are never touched, and a folder reached through a link is left
// alone. Failures are ignored: the log itself matters more.
void removeOldLogFiles(const std::filesystem::path& logFile, std::string_view prefix, std::string_view extension,
                       std::size_t keep = kKeptLogFiles) noexcept;

} // namespace VideoConsoleCore
