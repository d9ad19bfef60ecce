#pragma once

#include <string_view>

namespace capture_card {

// Every log record of the binding to the SDK.
inline constexpr std::string_view kTarget = "capture_card";

}  // namespace capture_card
