// The microcontroller register that drives the card's GPIO update light.
#include "core/video_console_core.h"

namespace VideoConsoleCore {

namespace {
constexpr uint8_t kMcuAddress = 0x1A;
constexpr uint8_t kGpioLedRegister = 0xC8;
} // namespace

bool VideoConsoleCoreImp::Write_GPIO_LED_Register(uint8_t value) {
    uint8_t bytes[2] = {kGpioLedRegister, value};
    return AccessIicData(kIicModeWrite, kMcuAddress, sizeof bytes, bytes, 0);
}

} // namespace VideoConsoleCore
