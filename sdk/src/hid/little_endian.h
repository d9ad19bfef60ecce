#pragma once
// 32-bit values as the bridge's command reports carry them, least
// significant byte first.
#include <cstddef>
#include <cstdint>
#include <span>

namespace VideoConsoleCore {

inline void putLittleEndian32(std::span<uint8_t> bytes, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) {
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

inline uint32_t littleEndian32(std::span<const uint8_t> bytes) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) {
        value |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    }
    return value;
}

} // namespace VideoConsoleCore
