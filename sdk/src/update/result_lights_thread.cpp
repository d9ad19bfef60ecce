// The threads that show an update's outcome on a GPIO LED until the next
// update start or selection stops them.
#include <chrono>
#include <exception>
#include <system_error>

#include "core/video_console_core.h"

namespace VideoConsoleCore {

void VideoConsoleCoreImp::UpdatePass_Lights_Thread(VideoConsoleCoreImp* core) {
    core->showResultLights(kLightPhasePassed);
}

void VideoConsoleCoreImp::UpdateFail_Lights_Thread(VideoConsoleCoreImp* core) {
    core->showResultLights(kLightPhaseFailed);
}

bool VideoConsoleCoreImp::startResultLightsThread(bool updatePassed) {
    if (!hasGpioUpdateLed(m_deviceType)) {
        return false;
    }
    std::lock_guard threadGuard(m_lightsThreadMutex);
    stopResultLightsThreadLocked();
    m_finishLightsRun.store(1);
    try {
        m_hLightsThread = std::thread(updatePassed ? &UpdatePass_Lights_Thread : &UpdateFail_Lights_Thread, this);
    } catch (const std::system_error&) {
        m_finishLightsRun.store(0);
        return false;
    }
    return true;
}

void VideoConsoleCoreImp::stopResultLightsThread() {
    std::lock_guard threadGuard(m_lightsThreadMutex);
    stopResultLightsThreadLocked();
}

void VideoConsoleCoreImp::stopResultLightsThreadLocked() {
    {
        std::lock_guard guard(m_lightsWaitMutex);
        m_finishLightsRun.store(0);
    }
    m_lightsWake.notify_all();
    if (m_hLightsThread.joinable()) {
        m_hLightsThread.join();
    }
}

bool VideoConsoleCoreImp::sleepWhileResultLightsRun(telvoran::platform::Clock::Duration duration) {
    std::unique_lock lock(m_lightsWaitMutex);
    return !telvoran::platform::clock().waitFor(m_lightsWake, lock, duration,
                                                [this] { return m_finishLightsRun.load() == 0; });
}

void VideoConsoleCoreImp::waitForSteadyLightChange() {
    // No timeout: a steady light has nothing to do until a stop or a new
    // setting wakes it, and lets a virtual clock stand still meanwhile.
    std::unique_lock lock(m_lightsWaitMutex);
    m_lightsWake.wait(lock, [this] { return m_finishLightsRun.load() == 0 || m_steadyLightWritten.load() == 0; });
}

void VideoConsoleCoreImp::showResultLights(UpdateLightPhase phase) {
    m_blinkCounter.store(0);
    m_steadyLightWritten.store(0);
    while (m_finishLightsRun.load() != 0) {
        const UpdateLightSetting light = updateLight(phase);
        const auto period = std::chrono::milliseconds(light.blinkPeriodMs);
        const bool steady = light.blinkPeriodMs == 0;
        // Marked before the setting is read again, so a setting changed
        // meanwhile clears the mark and is shown on the next pass.
        if (steady && m_steadyLightWritten.exchange(1) != 0) {
            waitForSteadyLightChange();
            continue;
        }
        try {
            if (steady) {
                Write_GPIO_LED_Register(updateLight(phase).value);
            } else {
                blinkToggleStep(light.value);
            }
        } catch (const std::exception& error) {
            if (steady) {
                m_steadyLightWritten.store(0);
            }
            debugOut(error.what());
        } catch (...) {
            if (steady) {
                m_steadyLightWritten.store(0);
            }
        }
        sleepWhileResultLightsRun(period);
    }
    debugOut("Call Exit_UpdateFinish_Lights_Thread_0.\n");
    debugOut("Call Exit_UpdateFinish_Lights_Thread_1.\n");
}

} // namespace VideoConsoleCore
