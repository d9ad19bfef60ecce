#pragma once

#include <string_view>

namespace quistrel::ui {

// Every log record of the window, its state and its worker threads.
inline constexpr std::string_view log_target = "quistrel::ui";

}  // namespace quistrel::ui
