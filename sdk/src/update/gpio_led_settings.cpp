// The exported GPIO light calls and the per-phase light settings.
#include "core/video_console_core.h"

namespace VideoConsoleCore {

bool VideoConsoleCoreImp::Set_GPIO_LED(uint8_t value) {
    if (!guardInitialized() || !guardSelected()) {
        return false;
    }
    if (!hasGpioUpdateLed(m_deviceType)) {
        debugOut("[Set_GPIO_LED] No valid device found.\n");
        reportDeviceState({.info = "[Set_GPIO_LED] Not valid device"});
        return false;
    }
    if (!isGpioLedValue(value)) {
        debugOut("input Set_GPIO_LED value is wrong!\n");
        fileLog("input Set_GPIO_LED value is wrong!");
        return false;
    }
    return Write_GPIO_LED_Register(value);
}

bool VideoConsoleCoreImp::Set_Update_GPIO_LED_Lights(uint8_t phase, uint8_t value, uint16_t periodMs) {
    if (!guardInitialized() || !guardSelected()) {
        return false;
    }
    const uint16_t period = clampBlinkPeriod(periodMs);
    if (hasGpioUpdateLed(m_deviceType)) {
        if (!isGpioLedValue(value)) {
            debugOut("[Set_Update_GPIO_LED_Lights] No valid input value\n");
            fileLog("[Set_Update_GPIO_LED_Lights] No valid input value");
            reportDeviceState({.info = "[Set_Update_GPIO_LED_Lights] No valid input value"});
            return false;
        }
        if (phase < kUpdateLightPhaseCount) {
            m_updateLights[phase].store({value, period});
            markSteadyLightUnwritten();
            return true;
        }
    }
    debugOut("[Set_Update_GPIO_LED_Lights] No valid device found.\n");
    reportDeviceState({.info = "[Set_Update_GPIO_LED_Lights] Not valid device"});
    return false;
}

UpdateLightSetting VideoConsoleCoreImp::updateLight(UpdateLightPhase phase) const {
    return m_updateLights[phase].load();
}

void VideoConsoleCoreImp::applyUpdateLightDefaults() {
    if (hasGpioUpdateLed(m_deviceType)) {
        for (size_t phase = 0; phase < kUpdateLightPhaseCount; ++phase) {
            m_updateLights[phase].store(kDefaultUpdateLights[phase]);
        }
    } else if (hasColorUpdateLeds(m_deviceType)) {
        m_updateColors = kDefaultUpdateColors;
    }
}

void VideoConsoleCoreImp::markSteadyLightUnwritten() {
    {
        // Under the wait lock, so a result thread about to wait cannot miss it.
        std::lock_guard guard(m_lightsWaitMutex);
        m_steadyLightWritten.store(0);
    }
    m_lightsWake.notify_all();
}

} // namespace VideoConsoleCore
