#pragma once

#include "lib/channel.h"

namespace capture_card {

// Percentages of the whole update, 0 to 100: writing the image fills 0 to 50,
// verifying it 50 to 100. Built on first use, never destroyed, so sending
// never fails.
Channel<float>& PROGRESS_CHANNEL();

// The channel's receiving end; callers keep their own copy of it.
const Receiver<float>& progress_receiver();

}  // namespace capture_card
