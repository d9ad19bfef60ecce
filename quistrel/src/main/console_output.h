#pragma once

namespace quistrel {

// Sends standard error, where the SDK writes its console lines, to the
// console file beside the log (keep_console_output), which a program started
// from the desktop shows somewhere; a refusal is logged and standard error
// kept. What the program says to the user where it was started (a terminal's
// Ctrl-C during an update is answered where it was pressed) still goes to
// the standard error it was started with, of which the writer of those lines
// took a copy at the start (capture_card::logging::open_start_error).
void send_console_lines_beside_the_log();

}  // namespace quistrel
