#include <cstdlib>

#include "lib/sdk_functions.h"
#include "main/console_output.h"
#include "main/program.h"
#include "main/start_logging.h"
#include "ui/launch_ui.h"

int main(int argc, char** argv) {
    const int status = quistrel::run_program(argc, argv, [](int count, char** arguments) {
        // The log is open: the SDK's console lines go beside it from here on.
        if (quistrel::log_file_path()) quistrel::send_console_lines_beside_the_log();
        return quistrel::ui::launch_ui(count, arguments, capture_card::linked_sdk_functions());
    });
    // The worker threads never end on their own and may be inside the SDK at
    // this moment; running the destructors of static objects (the SDK's among
    // them) would pull their objects out from under them. The log is written
    // through at each record, so nothing is lost.
    std::_Exit(status);
}
