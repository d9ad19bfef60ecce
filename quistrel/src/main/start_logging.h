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

// The log file, opened once in the user's own temporary folder
// (user_temporary_folder) relative to the folder as it was checked:
// "quistrel.log", or, when that name is refused (a hard link made by a
// backup, a folder), the first usable of "quistrel-2.log" to
// "quistrel-9.log"; a folder where none can be opened is passed over for the
// next. At the first call the folders passed over and a refused name are
// named on the standard error the program was started with
// (capture_card::logging::say_on_start_error), and always then the log's
// path. The reason when no log can be opened anywhere.
capture_card::Expected<std::filesystem::path, std::string> log_file_path();

// Sends every record of level info and above to the log file (log_file_path),
// appended to what earlier runs wrote. The program's notices (a file that
// loses lines among them) go to the standard error it was started with
// (ui::answer_signal). On failure, the line for that standard error that
// names the failed step and the reason, "\n" included; nothing is installed
// then.
std::optional<std::string> start_logging();

// Where the SDK's console lines went, and why the usual name was refused
// when it was.
struct ConsoleFile {
    std::filesystem::path path;
    std::optional<std::string> refused_name;
};

// Sends the process's standard error to "quistrel-console.log" beside the
// log file (a new name there when that one is refused, as for the log), with
// the log file's care: the SDK's console lines (the permission hint for a
// card's node among them) go to standard error, which a program started
// from the desktop shows nowhere. A relay copies them into the file
// (capture_card::logging::relay_standard_error_to), so that a line the file
// cannot take is said. On failure, the reason; standard error stays as it
// was then.
capture_card::Expected<ConsoleFile, std::string> keep_console_output();

}  // namespace quistrel
