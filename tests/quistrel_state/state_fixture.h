#pragma once

#include <gtest/gtest.h>

#include "ui/app_state.h"
#include "ui/support_link.h"
#include "ui/update_request_channel.h"

namespace quistrel::ui::testing {

// A state as the window builds it at start, with the background thread's end
// of the request channel kept here.
class StateTest : public ::testing::Test {
protected:
    static AppState make_state(UpdateRequestChannel& channel, bool force = false) {
        return AppState(channel.sender, force, make_support_link_text());
    }

    UpdateRequestChannel channel = make_update_request_channel();
    AppState state = make_state(channel);
};

}  // namespace quistrel::ui::testing
