#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

#include "lib/sdk_functions.h"
#include "log/log.h"
#include "main/log_target.h"
#include "main/program.h"
#include "main/start_logging.h"
#include "ui/launch_ui.h"
#include "ui/termination_signals.h"

int main(int argc, char** argv) {
    const int status = quistrel::run_program(argc, argv, [](int count, char** arguments) {
        // The log is open: the SDK's console lines go beside it from here on.
        if (quistrel::log_file_path()) {
            // A terminal's Ctrl-C during an update is answered where it was pressed.
            const int terminal = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
            if (terminal >= 0) quistrel::ui::answer_signals_on(terminal);
            if (const auto console = quistrel::keep_console_output(); !console) {
                capture_card::logging::warn(quistrel::log_target, "The SDK's console lines stay on standard error: {}",
                                            console.error());
            } else if (console->refused_name) {
                capture_card::logging::warn(quistrel::log_target, "{}; the SDK's console lines go to {}",
                                            *console->refused_name, console->path.string());
            } else {
                capture_card::logging::info(quistrel::log_target, "The SDK's console lines go to {}",
                                            console->path.string());
            }
        }
        return quistrel::ui::launch_ui(count, arguments, capture_card::linked_sdk_functions());
    });
    // The worker threads never end on their own and may be inside the SDK at
    // this moment; running the destructors of static objects (the SDK's among
    // them) would pull their objects out from under them. The log is written
    // through at each record, so nothing is lost.
    std::_Exit(status);
}
