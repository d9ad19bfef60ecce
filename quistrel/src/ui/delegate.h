#pragma once

#include "ui/app_state.h"
#include "ui/window_commands.h"

namespace quistrel::ui {

// Applies the worker threads' commands to the state, on the window's thread,
// in the order they arrive.
class Delegate {
public:
    // A command of ours is logged and applied, and reported handled (true) so
    // that it goes no further. Any other command is left alone (false).
    bool command(const WindowCommand& command, AppState& state) const;
};

}  // namespace quistrel::ui
