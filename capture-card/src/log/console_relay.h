#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace capture_card::logging {

// Sends standard error to the console file `file` (opened for appending;
// taken) through a pipe that one thread copies into the file. Standard
// error has many writers (the SDK's console lines, the window toolkit's
// messages, other libraries), each of which drops a line it cannot write
// unseen; the relay notices the first line the file cannot take, whole or
// in part, and reports it naming `path` (report_lost_lines). It always
// drains the pipe, dropping what the file cannot take, so no writer waits
// longer than the file itself would make it. A fault signal that ends the
// process lets it copy what the pipe holds first (last_words.h), so a
// crash's last words reach the file. The reason when no pipe or thread can
// be had; standard error stays as it was then, and `file` is closed.
std::optional<std::string> relay_standard_error_to(int file, const std::filesystem::path& path);

// The console file that standard error goes to; none before the relay
// starts.
std::optional<std::filesystem::path> console_file();

// Points standard error straight at the console file, which closes the
// pipe, and waits, 2 s at most, for the relay to copy what is left: called
// at every end of the program, so that no line is lost at a normal end.
// Lines written afterwards land in the file directly.
void end_console_relay();

// While it lives, standard error goes straight to the console file, so that
// a program started meanwhile (a web browser) inherits the file and not the
// pipe, whose reader ends with this process. Lines written meanwhile by
// other threads land in the file directly.
class StandardErrorOnTheConsoleFile {
public:
    StandardErrorOnTheConsoleFile();
    ~StandardErrorOnTheConsoleFile();
    StandardErrorOnTheConsoleFile(const StandardErrorOnTheConsoleFile&) = delete;
    StandardErrorOnTheConsoleFile& operator=(const StandardErrorOnTheConsoleFile&) = delete;

private:
    // Whether the relay ran when this was made.
    bool counted_ = false;
};

}  // namespace capture_card::logging
