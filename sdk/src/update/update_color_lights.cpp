// Colour update lights: a phase's colour and effect sent to the light
// controller behind the microcontroller's I2C bridge.
#include <algorithm>
#include <array>
#include <chrono>

#include "core/video_console_core.h"

namespace VideoConsoleCore {

namespace {
// The light controller is reached through mcuBridgeWrite on bus 2 at this address, with register
// numbers sent as a single byte.
constexpr uint8_t kLightControllerBus = 2;
constexpr uint8_t kLightControllerAddress = 0xCE;
constexpr uint8_t kOneByteRegisterAddress = 1;

constexpr uint8_t kCommandRegister = 0;
constexpr uint8_t kDataRegister = 3;
constexpr size_t kColorLedCount = 5;
constexpr auto kSettleBeforeColors = std::chrono::milliseconds(500);
constexpr auto kPauseBetweenWrites = std::chrono::milliseconds(10);
} // namespace

bool VideoConsoleCoreImp::writeLightControllerRegister(uint8_t reg, std::span<const uint8_t> data) {
    return mcuBridgeWrite(kLightControllerBus, kLightControllerAddress, reg, kOneByteRegisterAddress, data);
}

// A phase past the table is ignored without any write; otherwise the stored setting is copied
// before the slow write sequence starts.
void VideoConsoleCoreImp::Set_Update_Color_Lights(uint8_t phase) {
    if (phase >= kUpdateLightPhaseCount) {
        return;
    }
    const UpdateColorSetting color = m_updateColors[phase];
    Write_Update_Light_Color(color.colors[0], color.colors[1], color.colors[2], color.effect);
}

void VideoConsoleCoreImp::Write_Update_Light_Color(uint8_t color0, uint8_t color1, uint8_t color2,
                                                   uint8_t effect) {
    telvoran::platform::clock().sleepFor(kSettleBeforeColors);

    // The first byte counts the colour bytes that follow, 15 for five LEDs, and every LED gets the
    // same three bytes: colours (1, 2, 3) give 15, 1, 2, 3, 1, 2, 3 and so on, 16 bytes in all.
    std::array<uint8_t, 1 + 3 * kColorLedCount> colors{static_cast<uint8_t>(3 * kColorLedCount)};
    for (size_t led = 0; led < kColorLedCount; ++led) {
        colors[1 + 3 * led] = color0;
        colors[2 + 3 * led] = color1;
        colors[3 + 3 * led] = color2;
    }
    const std::array<uint8_t, 2> setColors{0x81, 0x60};
    const std::array<uint8_t, 2> setEffect{0x80, 0x21};
    const std::array<uint8_t, 2> effectData{1, effect};
    const std::array<uint8_t, 2> apply{0x80, 0x2F};
    const std::array<uint8_t, 2> applyData{1, 1};
    struct RegisterWrite {
        uint8_t reg;
        std::span<const uint8_t> data;
    };
    // Written in this order: colour data, then effect, then apply, each as a command-register
    // write followed by its data-register write.
    const std::array<RegisterWrite, 6> sequence{{
        {kCommandRegister, setColors},
        {kDataRegister, colors},
        {kCommandRegister, setEffect},
        {kDataRegister, effectData},
        {kCommandRegister, apply},
        {kDataRegister, applyData},
    }};

    // The controller pairs each command with the data write after it, so no
    // other exchange may come between them.
    std::lock_guard lock(m_deviceLock);
    // Writes are 10 ms apart with no pause before the first; the first failed write ends the
    // sequence, so the later ones are never sent, with no retry and no report to the caller.
    for (size_t step = 0; step < sequence.size(); ++step) {
        if (step > 0) {
            telvoran::platform::clock().sleepFor(kPauseBetweenWrites);
        }
        if (!writeLightControllerRegister(sequence[step].reg, sequence[step].data)) {
            return;
        }
    }
}

} // namespace VideoConsoleCore
