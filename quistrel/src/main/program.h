#pragma once

#include <functional>
#include <optional>
#include <string>

namespace quistrel {

// Opens the window and runs it until it closes; the window system's error
// when the window could not be opened.
using LaunchUi = std::function<std::optional<std::string>(int argc, char** argv)>;

// The whole program: a write that fails dropped rather than ending the
// process (SIGPIPE and SIGXFSZ ignored) and every answered signal caught
// (ui/answered_signals.h), both before any thread starts; closed
// standard streams opened on /dev/null, the writer of the lines for the
// standard error it was started with (capture_card/log/start_error_writer.h),
// the log file, the environment kept to the user's own places, then the
// window. Returns the exit status: 0 once the window has closed; non-zero,
// with a line on standard error, when the log file cannot be set up (no
// window is opened then), or, with an error record in the log, when the
// window cannot be opened. Every end waits for a running update, then 2 s at
// most for the console file and 2 s at most for the standard error it was
// started with.
int run_program(int argc, char** argv, const LaunchUi& launch_ui);

}  // namespace quistrel
