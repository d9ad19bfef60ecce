#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ui/app_state.h"

namespace quistrel::ui {

// Two lines, indented as the status area shows them.
inline constexpr std::string_view update_success_message =
    "\t   Firmware update successfully completed.\n"
    "          If Veyra is open, restart it to reflect the changes.";

// The one message of the status area, if any: a fixed status outranks an
// error, and an error outranks the success message. Errors that mean nothing
// to a user have no text; the log file holds them.
std::optional<std::string> status_text(const AppState& state);

}  // namespace quistrel::ui
