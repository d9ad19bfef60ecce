#include "ui/update_click.h"

#include "log/log.h"
#include "ui/log_target.h"

namespace quistrel::ui {

namespace {
// A thin filled part of the bar, so the click shows at once.
constexpr double first_progress = 0.005;
}  // namespace

void on_update_clicked(AppState& state) {
    state.update_phase = UpdatePhase::Updating;
    state.status_kind.reset();
    state.firmware_update_progress = first_progress;
    state.update_in_flight = true;
    if (!state.update_request_tx.send(UpdateRequest{})) {
        capture_card::logging::error(log_target, "Update request not sent: the background update thread is gone");
        state.update_in_flight = false;
        state.update_phase = UpdatePhase::Finished;
        state.status_kind = StatusKind::UpdateFailed;
    }
}

}  // namespace quistrel::ui
