#pragma once

#include "lib/channel.h"

// The channel over which the window asks the background update thread for an
// update: unbounded, a request carries no data. Every copy of the window's
// state holds a sender; once the last is gone (the window's state released at
// shutdown) the receiver's wait fails with Disconnected, for good.
namespace quistrel::ui {

struct UpdateRequest {};

using UpdateRequestSender = capture_card::Sender<UpdateRequest>;
using UpdateRequestReceiver = capture_card::Receiver<UpdateRequest>;
using UpdateRequestChannel = capture_card::Channel<UpdateRequest>;

inline UpdateRequestChannel make_update_request_channel() {
    return capture_card::make_channel<UpdateRequest>();
}

}  // namespace quistrel::ui
