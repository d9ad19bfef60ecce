// Framing and exchange of single reports with the selected device.
#include <algorithm>

#include "core/video_console_core.h"

namespace VideoConsoleCore {

namespace {

using telvoran::platform::HidReportType;

HidReportType reportTypeOf(uint32_t direction) {
    return direction == kHidOutput ? HidReportType::Output : HidReportType::Input;
}

const HidValueCaps* valueCapsOf(const HidDeviceRecord& record, uint32_t direction, uint32_t capsIndex) {
    const auto& caps = record.report(reportTypeOf(direction)).valueCaps;
    return capsIndex < caps.size() ? &caps[capsIndex] : nullptr;
}

bool succeeded(int result, const HidCallStatus& status) { return result != 0 && status.word[0] == 0; }

} // namespace

bool VideoConsoleCoreImp::hidDeviceReady() const { return m_hidDevice.isOpen(); }

uint32_t VideoConsoleCoreImp::hidReportLength(uint32_t direction, uint32_t capsIndex) const {
    const HidValueCaps* caps = valueCapsOf(m_hidDevice, direction, capsIndex);
    return caps == nullptr ? 0 : static_cast<uint16_t>(caps->reportCount + 1u);
}

bool VideoConsoleCoreImp::prepareHidPacket(HidReportPacket& packet, const HidCommandSpec& row,
                                           std::span<uint8_t> buffer) {
    const HidValueCaps* caps = valueCapsOf(m_hidDevice, row.direction, row.capsIndex);
    if (caps == nullptr) {
        return false;
    }
    const auto reportLength = static_cast<uint16_t>(caps->reportCount + 1u);
    HidReportSet& set = m_hidDevice.report(reportTypeOf(row.direction));
    if (set.reportBuffer.size() < reportLength) {
        return false;
    }
    uint32_t declaredLength = reportLength;
    if (row.direction == kHidOutput) {
        if (buffer.size() < reportLength || reportLength < 3) {
            return false;
        }
        buffer[0] = caps->reportId;
        if (row.code < kFramedCodeLimit) {
            buffer[1] = static_cast<uint8_t>(row.lengthByte);
            buffer[2] = static_cast<uint8_t>(row.code);
        }
        std::copy_n(buffer.begin(), reportLength, set.reportBuffer.begin());
    } else if (row.code < kFramedCodeLimit) {
        declaredLength |= row.code << 8;
    }
    packet = HidReportPacket{};
    packet.handle = m_hidDevice.handle.get();
    packet.preparsedData = m_hidDevice.preparsedData.get();
    packet.reportType = row.direction;
    packet.usagePage = caps->usagePage;
    packet.usage = caps->usageMin;
    packet.linkCollection = caps->linkCollection;
    packet.reportId = caps->reportId;
    packet.reportBuffer = set.reportBuffer.data();
    packet.reportBufferCapacity = static_cast<uint32_t>(set.reportBuffer.size());
    packet.reportLength = declaredLength;
    return true;
}

bool VideoConsoleCoreImp::sendOutputReport(const HidCommandSpec& row, std::span<uint8_t> buffer) {
    HidReportPacket packet;
    if (!prepareHidPacket(packet, row, buffer)) {
        return false;
    }
    HidCallStatus status;
    const int result = HidApiCall(kHidOpSetOutputReport, packet, status);
    return succeeded(result, status);
}

std::span<const uint8_t> VideoConsoleCoreImp::readInputReport(const HidCommandSpec& row) {
    HidReportPacket packet;
    if (!prepareHidPacket(packet, row, {})) {
        return {};
    }
    HidCallStatus status;
    const int result = HidApiCall(kHidOpGetInputReport, packet, status);
    if (!succeeded(result, status)) {
        return {};
    }
    return std::span<const uint8_t>(packet.reportBuffer, hidReportLength(row.direction, row.capsIndex));
}

} // namespace VideoConsoleCore
