// I2C transfers through the card's USB bridge.
#include <algorithm>

#include "core/video_console_core.h"

namespace VideoConsoleCore {

namespace {
// Byte positions in the I2C output report: the device address at 3, the byte count at 4 and the
// bytes to write from 5; a read puts its read count right after those bytes.
constexpr size_t kIicAddressAt = 3;
constexpr size_t kIicCountAt = 4;
constexpr size_t kIicDataAt = 5;
} // namespace

bool VideoConsoleCoreImp::AccessIicData(uint32_t mode, uint8_t address, uint8_t count, uint8_t* data,
                                        uint8_t readCount) {
    const bool isRead = mode == kIicModeRead;
    // Any mode other than read or write is refused without touching the device or logging.
    if ((mode != kIicModeWrite && !isRead) || data == nullptr) {
        return false;
    }
    bool exchanged = false;
    {
        // Held across both the output report and its answer, so another transfer can't take this
        // exchange's answer.
        std::lock_guard lock(m_deviceLock);
        // A write needs its header and n bytes; a read one byte more for its
        // read count, and an answer report that holds r + 1 bytes.
        const size_t needed = kIicDataAt + count + (isRead ? 1u : 0u);
        // For example, writing 3 bytes needs a buffer of 8; reading with 3 request bytes and a
        // read count of 4 needs 9, and an input report 2 of at least 5.
        if (!hidDeviceReady() || m_iicBuffer.size() < needed ||
            (isRead && hidReportLength(kHidInput, 2) < readCount + 1u)) {
            return false;
        }
        // Zeroed first, so bytes from an earlier, longer transfer never go out again.
        std::fill(m_iicBuffer.begin(), m_iicBuffer.end(), 0);
        m_iicBuffer[kIicAddressAt] = address;
        m_iicBuffer[kIicCountAt] = count;
        std::copy_n(data, count, m_iicBuffer.begin() + kIicDataAt);
        HidCommandSpec request = HidCommandSpecTable[isRead ? REPORT_IIC_READ_OUTPUT : REPORT_IIC_WRITE_OUTPUT];
        // The length byte is 4 plus the count for a write and 5 plus the count for a read, which
        // counts the extra read-count byte; 2 bytes written give 6.
        request.lengthByte = static_cast<uint8_t>((isRead ? 5 : 4) + count);
        if (isRead) {
            m_iicBuffer[kIicDataAt + count] = readCount;
        }
        if (sendOutputReport(request, m_iicBuffer)) {
            const auto answer =
                readInputReport(HidCommandSpecTable[isRead ? REPORT_IIC_READ_INPUT : REPORT_IIC_WRITE_INPUT]);
            if (!answer.empty()) {
                // The answer overwrites `data`: its first readCount + 1 bytes on a read and its
                // first byte on a write, so `data` must have room for them.
                std::copy_n(answer.begin(), isRead ? readCount + 1u : 1u, data);
                exchanged = true;
            }
        }
    }
    if (!exchanged) {
        // Logged only after a failed send or an empty answer; the refusals before the exchange
        // return false with no log line.
        fileLog("AccessIicData write IsHidError");
    }
    return exchanged;
}

} // namespace VideoConsoleCore
