#pragma once

#include <optional>
#include <string>

#include "lib/sdk_functions.h"

namespace quistrel::ui {

// Opens the window centred on the primary screen, starts the background
// update thread on the given SDK and runs the event loop until the window
// closes. The window system's error when the window could not be opened.
// Reads "-f" / "--force" from the command line.
std::optional<std::string> launch_ui(int argc, char** argv, const capture_card::SdkFunctions& sdk);

}  // namespace quistrel::ui
