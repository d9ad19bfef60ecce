#pragma once
// The mode argument of the controls that both read and set one value.
#include <cstdint>

namespace VideoConsoleCore {

inline constexpr uint8_t kModeSet = 0;
inline constexpr uint8_t kModeGet = 1;

} // namespace VideoConsoleCore
