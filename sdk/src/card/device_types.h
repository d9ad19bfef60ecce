#pragma once
// The model codes the library branches on (lights, image checks).
#include <array>
#include <cstdint>

namespace VideoConsoleCore {

enum DeviceType : uint8_t {
    kDeviceTypeMosk = 6,
    kDeviceTypePell = 13,
    kDeviceTypeTarn = 14,
    kDeviceTypeQuib = 16,
    kDeviceTypeUnknown = 255,
};

struct DeviceTypeEntry {
    uint16_t vendorId;
    uint16_t productId;
    uint8_t deviceType;
};

extern const std::array<DeviceTypeEntry, 8> DeviceTypeTable;

// A type the microcontroller reports in this range replaces the table's.
inline constexpr uint8_t kMcuDeviceTypeMin = 5;
inline constexpr uint8_t kMcuDeviceTypeMax = 17;

} // namespace VideoConsoleCore
