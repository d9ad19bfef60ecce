#pragma once
// Old log files are removed when a new one is started in the user's data
// folder, so that it does not fill up without end. A working folder is never
// cleaned up: what lies there may be anybody's.
#include <cstddef>
#include <filesystem>
#include <string_view>

#include "safe_append/folder_chain.h"

namespace VideoConsoleCore {

// How many log files a log folder keeps, the one being written included.
inline constexpr std::size_t kKeptLogFiles = 20;

// Keeps `logFile` and the newest `keep` - 1 other logs of `folder`, the log
// folder as it was checked (safe_append::open_own_folder), where `logFile`
// lies (newest by time of last change), and removes the older ones. A log is
// a regular file of the user's own whose whole name is `prefix`, a log time
// stamp and `extension`. Links, folders, other owners' files and other names
// are never touched. Failures are ignored: the log itself matters more.
void removeOldLogFiles(const safe_append::FolderDescriptor& folder, const std::filesystem::path& logFile,
                       std::string_view prefix, std::string_view extension, std::size_t keep = kKeptLogFiles) noexcept;

} // namespace VideoConsoleCore
