// The bridge's GPIO pins.
#include <algorithm>

#include "core/video_console_core.h"

namespace VideoConsoleCore {

namespace {
constexpr size_t kGpioPinAt = 3;
constexpr size_t kGpioValueAt = 4;
} // namespace

bool VideoConsoleCoreImp::gpioAccess(uint32_t operation, uint8_t pin, uint8_t* value) {
    std::lock_guard lock(m_deviceLock);
    if (!hidDeviceReady() || m_commandBuffer.size() <= kGpioValueAt || value == nullptr) {
        return false;
    }
    std::fill(m_commandBuffer.begin(), m_commandBuffer.end(), 0);
    m_commandBuffer[kGpioPinAt] = pin;
    if (operation == AP_GPIO_SET || operation == AP_GPIO_WRITE) {
        m_commandBuffer[kGpioValueAt] = *value;
        return sendOutputReport(HidCommandSpecTable[operation == AP_GPIO_SET ? REPORT_GPIO_SET : REPORT_GPIO_WRITE],
                                m_commandBuffer);
    }
    if (!sendOutputReport(HidCommandSpecTable[REPORT_GPIO_READ_OUTPUT], m_commandBuffer)) {
        return false;
    }
    const auto answer = readInputReport(HidCommandSpecTable[REPORT_GPIO_READ_INPUT]);
    if (answer.empty()) {
        return false;
    }
    *value = answer[0];
    return true;
}

} // namespace VideoConsoleCore
