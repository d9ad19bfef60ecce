#pragma once
// The library's log file, opened so that nothing planted at its name (a link,
// a FIFO, another user's file) is ever written to.
#include <filesystem>
#include <memory>
#include <string>

#include <spdlog/logger.h>

#include "safe_append/folder_chain.h"

namespace VideoConsoleCore {

// A thread-safe logger named `name` appending to the file at `path`, made
// (owner read-write) when missing, and registered with spdlog like
// spdlog's own file loggers. Throws when the file cannot be opened (a link,
// a FIFO, another user's file or a file with other links at the name
// included) or a logger of that name exists; the exception's text is the
// path, ": " and the reason. The first line the file cannot take, whole or
// in part, is said on the debug output (the path, the error, and that lines
// are lost from now on); later lines are still tried.
std::shared_ptr<spdlog::logger> makeNoFollowFileLogger(const std::string& name, const std::filesystem::path& path);

// The same, with the file named by `path`'s last part opened inside `folder`,
// a folder opened as it was checked (safe_append::open_own_folder).
std::shared_ptr<spdlog::logger> makeNoFollowFileLogger(const std::string& name, const safe_append::FolderDescriptor& folder,
                                                       const std::filesystem::path& path);

} // namespace VideoConsoleCore
