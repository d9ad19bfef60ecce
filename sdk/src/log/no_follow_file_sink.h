#pragma once
// The library's log file, opened so that a link planted at its name is never
// followed: the log is written only into a file of its own name.
#include <filesystem>
#include <memory>
#include <string>

#include <spdlog/logger.h>

namespace VideoConsoleCore {

// A thread-safe logger named `name` appending to the file at `path`, made
// (owner read-write) when missing, and registered with spdlog like
// spdlog's own file loggers. Throws when the file cannot be opened (a link
// at the name included) or a logger of that name exists.
std::shared_ptr<spdlog::logger> makeNoFollowFileLogger(const std::string& name, const std::filesystem::path& path);

} // namespace VideoConsoleCore
