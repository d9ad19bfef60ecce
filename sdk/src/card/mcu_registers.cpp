// The microcontroller's byte registers: a write is the register number and
// its data in one I2C write; a read writes the register number and reads
// the bytes, which the answer carries after its leading report byte.
#include <algorithm>
#include <array>

#include "card/mcu_bridge_frame.h"
#include "core/video_console_core.h"

namespace VideoConsoleCore {

namespace {
constexpr size_t kRegisterBufferSize = 256;
} // namespace

bool VideoConsoleCoreImp::mcuRegRead(uint8_t reg, uint8_t* value) {
    if (value == nullptr) {
        return false;
    }
    std::array<uint8_t, kRegisterBufferSize> buffer{};
    buffer[0] = reg;
    const bool read = AccessIicData(kIicModeRead, m_mcuI2cAddress, 1, buffer.data(), 1);
    // After a failed exchange the byte is still the zero it was filled with.
    *value = buffer[1];
    return read;
}

bool VideoConsoleCoreImp::mcuRegWrite(uint8_t reg, uint8_t value) {
    std::array<uint8_t, 2> buffer{reg, value};
    return AccessIicData(kIicModeWrite, m_mcuI2cAddress, 2, buffer.data(), 0);
}

bool VideoConsoleCoreImp::mcuReadBytes(uint8_t reg, std::span<uint8_t> out) {
    if (out.empty() || out.size() >= kRegisterBufferSize) {
        return false;
    }
    std::array<uint8_t, kRegisterBufferSize> buffer{};
    buffer[0] = reg;
    if (!AccessIicData(kIicModeRead, kMcuI2cAddress, 1, buffer.data(), static_cast<uint8_t>(out.size()))) {
        return false;
    }
    std::copy_n(buffer.begin() + 1, out.size(), out.begin());
    return true;
}

} // namespace VideoConsoleCore
