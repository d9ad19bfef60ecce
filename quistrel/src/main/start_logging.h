#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "common/expected.h"

namespace quistrel {

// Opens every one of standard input, output and error that is closed on
// /dev/null: a file opened later would otherwise take its number, and what
// the program writes to standard error would land in it.
void open_closed_standard_streams();

// "quistrel.log" in the user's own temporary folder (user_temporary_folder),
// chosen once: the folders passed over are named on standard error at the
// first call. The reason when no such folder can be used.
capture_card::Expected<std::filesystem::path, std::string> log_file_path();

// Sends every record of level info and above to the log file, appended to
// what earlier runs wrote. On failure, the line for standard error that names
// the failed step and the reason, "\n" included; nothing is installed then.
std::optional<std::string> start_logging(const capture_card::Expected<std::filesystem::path, std::string>& path);

// "quistrel-console.log" beside the log file: the SDK's console lines (the
// permission hint for a card's node among them) go to standard error, which
// a program started from the desktop shows nowhere.
std::filesystem::path console_file_path(const std::filesystem::path& log_file);

// Sends the process's standard error to the file at `path`, appended and
// opened with the log file's care. On failure, the reason; standard error
// stays as it was then.
std::optional<std::string> keep_console_output(const std::filesystem::path& path);

}  // namespace quistrel
