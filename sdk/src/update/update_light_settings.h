#pragma once
#include <cstdint>

namespace VideoConsoleCore {

// How the card's GPIO light shows one update phase.
struct UpdateLightSetting {
    uint8_t value = 0;           // the GPIO LED byte, 0x80 to 0x83
    uint16_t blinkPeriodMs = 0;  // 0 = steady, otherwise 100 to 3200
};

// How the card's colour light shows one update phase; colour bytes in the
// light controller's order.
struct UpdateColorSetting {
    uint8_t colors[3] = {0, 0, 0};
    uint8_t effect = 0;
};

} // namespace VideoConsoleCore
