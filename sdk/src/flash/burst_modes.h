#pragma once
// Directions of burstFlashAccess.
#include <cstdint>

namespace VideoConsoleCore {

inline constexpr uint32_t kBurstWrite = 16;         // image -> flash
inline constexpr uint32_t kBurstVerify = 17;        // flash compared with the image
inline constexpr uint32_t kBurstReadToMemory = 32;  // flash -> caller's buffer
// Any other mode reads the flash into the open firmware file.
inline constexpr uint32_t kBurstReadToFile = 0;

} // namespace VideoConsoleCore
