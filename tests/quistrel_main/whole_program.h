#pragma once
// The program as main() runs it, in a child process of the test's.
#include <cstdlib>
#include <filesystem>

#include "lib/sdk_functions.h"
#include "main/console_output.h"
#include "main/program.h"
#include "main/start_logging.h"
#include "platform/clock.h"
#include "ui/launch_ui.h"

namespace quistrel::testing {

// The test program's own folder, where the build put the shipped files.
inline std::filesystem::path program_folder() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

// Runs the whole program in this process, headless, with the real library
// and one simulated TARN card, and ends the process with its status: both
// logs in `folder` (TMPDIR and APPDATA), started from `start_folder`, its
// time kept by `clock`; standard error goes to the console file beside the
// log, as main() sends it.
[[noreturn]] inline void run_the_whole_program(const std::filesystem::path& folder, telvoran::platform::Clock& clock,
                                               const std::filesystem::path& start_folder = program_folder()) {
    ::setenv("TMPDIR", folder.c_str(), 1);
    ::setenv("APPDATA", folder.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("TELVORAN_SIMULATED_CARDS", "TARN", 1);
    std::filesystem::current_path(start_folder);
    static telvoran::platform::ScopedClock installed(clock);
    static char program[] = "quistrel";
    static char* arguments[] = {program, nullptr};
    std::_Exit(run_program(1, arguments, [](int argc, char** argv) {
        if (log_file_path()) send_console_lines_beside_the_log();
        return ui::launch_ui(argc, argv, capture_card::linked_sdk_functions());
    }));
}

}  // namespace quistrel::testing
