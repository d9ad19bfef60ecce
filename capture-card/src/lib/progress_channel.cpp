#include "lib/progress_channel.h"

namespace capture_card {

Channel<float>& PROGRESS_CHANNEL() {
    static auto* channel = new Channel<float>(make_channel<float>());
    return *channel;
}

const Receiver<float>& progress_receiver() { return PROGRESS_CHANNEL().receiver; }

}  // namespace capture_card
