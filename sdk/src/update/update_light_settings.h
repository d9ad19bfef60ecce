#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/clock.h"

namespace VideoConsoleCore {

// The phases of an update that the card's lights show.
enum UpdateLightPhase : uint8_t {
    kLightPhaseUpdating = 0,
    kLightPhasePassed = 1,
    kLightPhaseFailed = 2,
};
inline constexpr size_t kUpdateLightPhaseCount = 3;

// How the card's GPIO light shows one update phase. Kept in an atomic (the
// light threads read it while a caller sets it): aligned to its whole size,
// so that every compiler loads and stores it inline. Aligned only as its
// widest field, clang calls libatomic for it, which the library does not
// link.
struct alignas(4) UpdateLightSetting {
    uint8_t value = 0;           // the GPIO LED byte, 0x80 to 0x83
    uint16_t blinkPeriodMs = 0;  // 0 = steady, otherwise 100 to 3200
};
static_assert(std::atomic<UpdateLightSetting>::is_always_lock_free);
static_assert(alignof(UpdateLightSetting) == sizeof(UpdateLightSetting));

// How the card's colour light shows one update phase; colour bytes in the
// light controller's order.
struct UpdateColorSetting {
    uint8_t colors[3] = {0, 0, 0};
    uint8_t effect = 0;
};

// What a card shows for each phase until its caller changes it.
inline constexpr std::array<UpdateLightSetting, kUpdateLightPhaseCount> kDefaultUpdateLights{{
    {0x81, 400},
    {0x82, 0},
    {0x81, 0},
}};
inline constexpr std::array<UpdateColorSetting, kUpdateLightPhaseCount> kDefaultUpdateColors{{
    {{0xFF, 0x00, 0xA0}, 2},
    {{0xFF, 0x00, 0xA0}, 1},
    {{0xFF, 0x00, 0x00}, 1},
}};

// The byte a blinking GPIO LED shows on its odd steps.
inline constexpr uint8_t kGpioLedBlinkOffValue = 0x83;
inline constexpr uint16_t kShortestBlinkPeriodMs = 100;
inline constexpr uint16_t kLongestBlinkPeriodMs = 3200;
// The flash burst toggles the light at most once per this many milliseconds.
inline constexpr uint32_t kBurstBlinkStepMs = 400;
// m_blinkTimeLast before any timed step toggled: the first one toggles at once.
inline constexpr telvoran::platform::Clock::TimePoint kNeverBlinked = telvoran::platform::Clock::TimePoint::min();

// Cards whose update light is one GPIO LED behind microcontroller register 0xC8.
constexpr bool hasGpioUpdateLed(uint8_t deviceType) {
    return deviceType == 7 || deviceType == 10 || deviceType == 11 || deviceType == 13 || deviceType == 14;
}

// Cards whose update lights are colour LEDs behind the light controller.
constexpr bool hasColorUpdateLeds(uint8_t deviceType) { return deviceType == 6 || deviceType == 8; }

constexpr bool isGpioLedValue(uint8_t value) { return value >= 0x80 && value <= 0x83; }

// 0 stays steady; any other period is brought into 100 to 3200 ms.
constexpr uint16_t clampBlinkPeriod(uint16_t periodMs) {
    if (periodMs == 0) {
        return 0;
    }
    if (periodMs < kShortestBlinkPeriodMs) {
        return kShortestBlinkPeriodMs;
    }
    return periodMs > kLongestBlinkPeriodMs ? kLongestBlinkPeriodMs : periodMs;
}

// The gate of the flash burst's timed blink step: the period rounded up to a
// whole multiple of 400 ms (0 for a steady light, which has no gate).
constexpr uint32_t burstBlinkGateMs(uint16_t periodMs) {
    if (periodMs == 0) {
        return 0;
    }
    return ((periodMs - 1u) / kBurstBlinkStepMs + 1u) * kBurstBlinkStepMs;
}

} // namespace VideoConsoleCore
