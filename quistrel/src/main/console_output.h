#pragma once

namespace quistrel {

// Sends standard error, where the SDK writes its console lines, to the
// console file beside the log (keep_console_output), which a program started
// from the desktop shows somewhere; a refusal is logged and standard error
// kept. A signal the program does not obey at once is still answered on the
// standard error it was started with: a terminal's Ctrl-C during an update
// is answered where it was pressed.
void send_console_lines_beside_the_log();

}  // namespace quistrel
