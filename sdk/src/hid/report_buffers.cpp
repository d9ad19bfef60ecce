// The selected HID interface and the three output report buffers sized
// from it.
#include <new>

#include "core/video_console_core.h"
#include "hid/hid_device_search.h"

namespace VideoConsoleCore {

void VideoConsoleCoreImp::adoptHidDevice(HidDeviceRecord&& record) {
    std::lock_guard lock(m_deviceLock);
    // Under the device lock, so no transfer runs while the old device is closed and the new one
    // takes its place.
    closeHidDevice(m_hidDevice);
    m_hidDevice = std::move(record);
}

bool VideoConsoleCoreImp::setupReportBuffers() {
    std::lock_guard lock(m_deviceLock);
    // Output reports 0, 1 and 2 size the flash data, command and I2C buffers, in that order.
    const uint32_t lengths[3] = {hidReportLength(kHidOutput, 0), hidReportLength(kHidOutput, 1),
                                 hidReportLength(kHidOutput, 2)};
    if (lengths[0] == 0 || lengths[1] == 0 || lengths[2] == 0) {
        return false;
    }
    try {
        // All three are made before any member changes, so a failed allocation leaves the old
        // buffers and lengths as they were.
        std::vector<uint8_t> flashData(lengths[0], 0);
        std::vector<uint8_t> command(lengths[1], 0);
        std::vector<uint8_t> iic(lengths[2], 0);
        m_flashDataBuffer = std::move(flashData);
        m_commandBuffer = std::move(command);
        m_iicBuffer = std::move(iic);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The lengths are stored only once all three buffers are in place.
    m_flashDataBufferLength = lengths[0];
    m_commandBufferLength = lengths[1];
    m_iicBufferLength = lengths[2];
    return true;
}

} // namespace VideoConsoleCore
