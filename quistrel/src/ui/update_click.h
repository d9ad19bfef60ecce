#pragma once

#include "ui/app_state.h"

namespace quistrel::ui {

// What a click on "Update" does to the state: shows the progress bar at once
// and sends one request to the background update thread. A request that
// cannot be sent (that thread is gone) ends the flow as a failed update
// instead of leaving the window waiting for an answer that never comes.
void on_update_clicked(AppState& state);

}  // namespace quistrel::ui
