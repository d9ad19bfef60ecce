// The blink rule the update engines and the result threads share.
#include <chrono>

#include "core/video_console_core.h"

namespace VideoConsoleCore {

void VideoConsoleCoreImp::blinkToggleStep(uint8_t evenValue) {
    const bool odd = (m_blinkCounter.fetch_add(1) & 1u) != 0;
    Write_GPIO_LED_Register(odd ? kGpioLedBlinkOffValue : evenValue);
}

void VideoConsoleCoreImp::blinkToggleStep() {
    if (hasGpioUpdateLed(m_deviceType)) {
        blinkToggleStep(updateLight(kLightPhaseUpdating).value);
    }
}

void VideoConsoleCoreImp::blinkStep() {
    if (!hasGpioUpdateLed(m_deviceType)) {
        return;
    }
    const UpdateLightSetting light = updateLight(kLightPhaseUpdating);
    if (light.blinkPeriodMs == 0) {
        Write_GPIO_LED_Register(light.value);
    } else {
        blinkToggleStep(light.value);
    }
}

bool VideoConsoleCoreImp::guardedSteadyLightWrite(uint8_t value) {
    uint32_t unwritten = 0;
    if (!m_steadyLightWritten.compare_exchange_strong(unwritten, 1)) {
        return false;
    }
    Write_GPIO_LED_Register(value);
    return true;
}

void VideoConsoleCoreImp::timedBlinkStep(uint32_t gateMs) {
    if (!hasGpioUpdateLed(m_deviceType)) {
        return;
    }
    const UpdateLightSetting light = updateLight(kLightPhaseUpdating);
    if (light.blinkPeriodMs == 0) {
        guardedSteadyLightWrite(light.value);
        return;
    }
    const auto now = telvoran::platform::clock().now();
    m_blinkTimeNow.store(now);
    const auto last = m_blinkTimeLast.load();
    if (last != kNeverBlinked &&
        std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count() <= static_cast<int64_t>(gateMs)) {
        return;
    }
    blinkToggleStep(light.value);
    m_blinkTimeLast.store(now);
}

void VideoConsoleCoreImp::restartBlinkGate() { m_blinkTimeLast.store(telvoran::platform::clock().now()); }

} // namespace VideoConsoleCore
