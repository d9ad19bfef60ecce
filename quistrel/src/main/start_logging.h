#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quistrel {

// "quistrel.log" in the user's temporary folder; nothing when the folder
// cannot be told.
std::optional<std::filesystem::path> log_file_path();

// Sends every record of level info and above to the log file, appended to
// what earlier runs wrote. On failure, the line for standard error that names
// the failed step and the reason, "\n" included; nothing is installed then.
std::optional<std::string> start_logging(const std::optional<std::filesystem::path>& path);

}  // namespace quistrel
