#pragma once
#include <array>
#include <cstdint>

namespace telvoran::sim {

// The microcontroller's version registers: 0xA0 (device type), 0xA1
// (version byte), 0xA2 (audio codec id, then the rest of the version).
struct McuFirmwareVersion {
    uint8_t deviceType = 0x0E;
    uint8_t version = 0x07;
    std::array<uint8_t, 4> codecAndBuild{0x80, 0x02, 0x02, 0xFF};

    bool operator==(const McuFirmwareVersion&) const = default;
};

} // namespace telvoran::sim
