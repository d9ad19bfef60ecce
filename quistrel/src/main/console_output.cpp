/*
 * Sends standard error into the console file through keep_console_output and leaves one record of
 * the outcome: a warning when that fails or when the usual name was refused, info otherwise.
 */
#include "main/console_output.h"

#include "log/log.h"
#include "main/log_target.h"
#include "main/start_logging.h"

namespace quistrel {

void send_console_lines_beside_the_log() {
    if (const auto console = keep_console_output(); !console) {
        capture_card::logging::warn(log_target, "The SDK's console lines stay on standard error: {}", console.error());
    } else if (console->refused_name) {
        capture_card::logging::warn(log_target, "{}; the SDK's console lines go to {}", *console->refused_name,
                                    console->path.string());
    } else {
        capture_card::logging::info(log_target, "The SDK's console lines go to {}", console->path.string());
    }
}

}  // namespace quistrel
