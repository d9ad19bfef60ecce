// The update light between two chunks of a bridge flash update: the
// "updating" setting shown steady once, or blinking no faster than every
// 400 ms, the pace of the chunks being unrelated to the setting's period.
#include <chrono>

#include "core/video_console_core.h"

namespace VideoConsoleCore {

namespace {

constexpr uint8_t kBlinkOffValue = 0x83;

bool hasGpioLed(uint8_t deviceType) {
    switch (deviceType) {
    case 7:
    case 10:
    case 11:
    case 13:
    case 14: return true;
    default: return false;
    }
}

// The period rounded up to a whole multiple of 400 ms.
std::chrono::milliseconds blinkGate(uint16_t periodMs) {
    return std::chrono::milliseconds(((periodMs - 1u) / 400u + 1u) * 400u);
}

} // namespace

void VideoConsoleCoreImp::burstBlinkStep() {
    if (!hasGpioLed(m_deviceType)) {
        return;
    }
    const UpdateLightSetting updating = m_updateLights[0];
    if (updating.blinkPeriodMs == 0) {
        if (m_steadyLightWritten.exchange(1) == 0) {
            Write_GPIO_LED_Register(updating.value);
        }
        return;
    }
    using std::chrono::floor;
    using std::chrono::milliseconds;
    m_blinkTimeNow = telvoran::platform::clock().now();
    if (floor<milliseconds>(m_blinkTimeNow) - floor<milliseconds>(m_blinkTimeLast) <=
        blinkGate(updating.blinkPeriodMs)) {
        return;
    }
    const bool oddStep = (m_blinkCounter & 1u) != 0;
    ++m_blinkCounter;
    Write_GPIO_LED_Register(oddStep ? kBlinkOffValue : updating.value);
    m_blinkTimeLast = m_blinkTimeNow;
}

} // namespace VideoConsoleCore
