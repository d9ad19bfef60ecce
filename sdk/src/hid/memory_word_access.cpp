// 32-bit words in the bridge's address space.
#include <algorithm>

#include "core/video_console_core.h"
#include "hid/little_endian.h"

namespace VideoConsoleCore {

namespace {

// Command report layout: the address at byte 3 and the value at byte 7, each four bytes, least
// significant first, so the buffer needs at least 11 bytes.
constexpr size_t kAddressAt = 3;
constexpr size_t kValueAt = 7;
constexpr size_t kWordSize = 4;

} // namespace

bool VideoConsoleCoreImp::memoryWordAccess(uint32_t mode, uint32_t address, uint32_t* value) {
    std::lock_guard lock(m_deviceLock);
    if (!hidDeviceReady() || m_commandBuffer.size() < kValueAt + kWordSize || value == nullptr) {
        return false;
    }
    // Zeroed so that bytes not set below go out as zero.
    std::fill(m_commandBuffer.begin(), m_commandBuffer.end(), 0);
    putLittleEndian32(std::span(m_commandBuffer).subspan(kAddressAt), address);
    if (mode == kMemoryWordWrite) {
        putLittleEndian32(std::span(m_commandBuffer).subspan(kValueAt), *value);
        // A write is one report; its result is the send's result, with no answer read.
        return sendOutputReport(HidCommandSpecTable[REPORT_MEM_WRITE], m_commandBuffer);
    }
    if (mode != kMemoryWordRead) {
        // Any mode other than write or read sends nothing and reports success.
        return true;
    }
    if (!sendOutputReport(HidCommandSpecTable[REPORT_MEM_READ_REQUEST], m_commandBuffer)) {
        return false;
    }
    const auto answer = readInputReport(HidCommandSpecTable[REPORT_MEM_READ_ANSWER]);
    if (answer.size() < kWordSize) {
        return false;
    }
    std::fill(m_commandBuffer.begin(), m_commandBuffer.end(), 0);
    std::copy_n(answer.begin(), kWordSize, m_commandBuffer.begin());
    *value = littleEndian32(m_commandBuffer);
    return true;
}

} // namespace VideoConsoleCore
