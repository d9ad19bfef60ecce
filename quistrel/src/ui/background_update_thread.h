#pragma once

#include "ui/event_sink.h"
#include "ui/update_request_channel.h"
#include "ui/worker_setup.h"

namespace quistrel::ui {

// Starts the SDK, reports the cards it finds, then serves update requests one
// after another until the window's state is gone. Every request gets an
// answer: the update's result or error, or the error that kept the SDK from
// starting.
void background_update_thread(UpdateRequestReceiver requests, EventSink sink, WorkerSetup setup);

}  // namespace quistrel::ui
