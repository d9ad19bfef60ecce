// The bridge's serial-flash window: an access mode with an address, then a
// length, then optionally one data report each way.
#include <algorithm>

#include "core/video_console_core.h"
#include "hid/little_endian.h"

namespace VideoConsoleCore {

namespace {

constexpr size_t kPayloadAt = 3;

} // namespace

bool VideoConsoleCoreImp::flashAccess(uint32_t operation, uint8_t mode, uint32_t address, uint32_t length,
                                      uint8_t* buffer) {
    std::lock_guard lock(m_deviceLock);
    // The access mode report fills the command buffer up to byte 7.
    if (!hidDeviceReady() || m_commandBuffer.size() < kPayloadAt + 5) {
        return false;
    }
    const bool movesData = operation == AP_FLASH_READ || operation == AP_FLASH_WRITE;
    if (movesData && buffer == nullptr && length != 0) {
        return false;
    }
    // One write report carries at most its length less the 4 header bytes.
    if (operation == AP_FLASH_WRITE &&
        (m_flashDataBuffer.size() < kFlashDataAt || length > m_flashDataBuffer.size() - kFlashDataAt)) {
        return false;
    }

    std::fill(m_commandBuffer.begin(), m_commandBuffer.end(), 0);
    m_commandBuffer[kPayloadAt] = mode;
    putLittleEndian32(std::span(m_commandBuffer).subspan(kPayloadAt + 1), address);
    if (!sendOutputReport(HidCommandSpecTable[REPORT_FLASH_ACCESS_MODE], m_commandBuffer)) {
        return false;
    }
    std::fill(m_commandBuffer.begin(), m_commandBuffer.end(), 0);
    putLittleEndian32(std::span(m_commandBuffer).subspan(kPayloadAt), length);
    if (!sendOutputReport(HidCommandSpecTable[REPORT_FLASH_SET_LEN], m_commandBuffer)) {
        return false;
    }

    if (operation == AP_FLASH_READ) {
        const auto answer = readInputReport(HidCommandSpecTable[REPORT_FLASH_READ]);
        if (answer.empty()) {
            return false;
        }
        std::fill_n(buffer, length, 0);
        std::copy_n(answer.begin(), std::min<size_t>(length, answer.size()), buffer);
        return true;
    }
    if (operation == AP_FLASH_WRITE) {
        std::fill(m_flashDataBuffer.begin(), m_flashDataBuffer.end(), 0);
        std::copy_n(buffer, length, m_flashDataBuffer.begin() + kFlashDataAt);
        return sendOutputReport(HidCommandSpecTable[REPORT_FLASH_WRITE], m_flashDataBuffer);
    }
    // AP_FLASH_BURST_LATER and any other number: the window is set for a
    // burst transfer.
    return true;
}

} // namespace VideoConsoleCore
