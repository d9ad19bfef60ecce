// The card's GPIO update light: one byte in a microcontroller register.
#include <array>

#include "card/mcu_bridge_frame.h"
#include "core/video_console_core.h"

namespace VideoConsoleCore {

namespace {
constexpr uint8_t kGpioLedRegister = 0xC8;
} // namespace

bool VideoConsoleCoreImp::Write_GPIO_LED_Register(uint8_t value) {
    std::array<uint8_t, 2> bytes{kGpioLedRegister, value};
    return AccessIicData(kIicModeWrite, kMcuI2cAddress, static_cast<uint8_t>(bytes.size()), bytes.data(), 0);
}

} // namespace VideoConsoleCore
