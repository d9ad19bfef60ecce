#pragma once

#include <string_view>

namespace quistrel {

// Records of the program's start and end.
inline constexpr std::string_view log_target = "quistrel";

}  // namespace quistrel
