#include "ui/progress_update_thread.h"

#include "log/log.h"
#include "ui/log_target.h"
#include "ui/post_command.h"

namespace quistrel::ui {

void progress_update_thread(capture_card::Receiver<float> progress, EventSink sink) {
    capture_card::logging::info(log_target, "Starting progress update thread");
    for (;;) {
        const auto percent = progress.recv();
        if (!percent) {
            // A closed channel stays closed: waiting again would only spin.
            capture_card::logging::error(log_target, "Channel receiver error: {}", short_name(percent.error()));
            return;
        }
        // With the window gone, nothing is left to show progress in; staying
        // would only take values meant for a later progress thread.
        if (!post_command(sink, FIRMWARE_UPDATE_PROGRESS, constants::ProgressPercentage{*percent})) return;
    }
}

}  // namespace quistrel::ui
