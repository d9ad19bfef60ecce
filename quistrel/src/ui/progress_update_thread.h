#pragma once

#include "lib/channel.h"
#include "ui/event_sink.h"

namespace quistrel::ui {

// Forwards each progress value of the running update to the window, until
// the window is gone or the progress channel closes (it does not while the
// process runs).
void progress_update_thread(capture_card::Receiver<float> progress, EventSink sink);

}  // namespace quistrel::ui
