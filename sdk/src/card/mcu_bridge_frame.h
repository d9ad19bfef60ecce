#pragma once
// The frames that drive the microcontroller's I2C bridge. A frame is one
// write of register 0xCD: the bus (bit 7 set for a read), the device, the
// address length, the register address big-endian, the count and, for a
// write, the data bytes.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace VideoConsoleCore {

inline constexpr uint8_t kMcuI2cAddress = 0x1A;
inline constexpr uint8_t kMcuBridgeFrameRegister = 0xCD;
inline constexpr uint8_t kMcuBridgeDataRegister = 0xCE;
inline constexpr uint8_t kMcuBridgeStatusRegister = 0xCF;

// The frame, register number first. Nothing when the address length is not
// 1 to 4 or the count is 0.
std::optional<std::vector<uint8_t>> mcuBridgeReadFrame(uint8_t bus, uint8_t device, uint32_t registerAddress,
                                                       uint8_t addressLength, uint8_t count);

// Nothing when the address length is not 1 to 4, there is no data, or the
// frame would be longer than one I2C write carries (255 bytes).
std::optional<std::vector<uint8_t>> mcuBridgeWriteFrame(uint8_t bus, uint8_t device, uint32_t registerAddress,
                                                        uint8_t addressLength, std::span<const uint8_t> data);

} // namespace VideoConsoleCore
