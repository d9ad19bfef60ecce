#include "hid/hid_api_call.h"

#include <span>

namespace VideoConsoleCore {

namespace {

bool getInputReport(HidReportPacket& packet) {
    if (packet.handle == nullptr || packet.reportBuffer == nullptr || packet.reportBufferCapacity == 0) {
        return false;
    }
    packet.reportBuffer[0] = packet.reportId;
    return packet.handle->getInputReport(std::span(packet.reportBuffer, packet.reportBufferCapacity),
                                         packet.reportLength);
}

bool setOutputReport(const HidReportPacket& packet) {
    if (packet.handle == nullptr || packet.reportBuffer == nullptr ||
        packet.reportLength > packet.reportBufferCapacity) {
        return false;
    }
    return packet.handle->setOutputReport(std::span(packet.reportBuffer, packet.reportLength));
}

} // namespace

int HidApiCall(uint32_t operation, HidReportPacket& packet, HidCallStatus& status) {
    status.word[0] = 0;
    switch (operation) {
    case kHidOpGetInputReport:
        status.word[0] = getInputReport(packet) ? 0 : 1;
        return 1;
    case kHidOpSetOutputReport:
        status.word[0] = setOutputReport(packet) ? 0 : 1;
        return 1;
    default:
        // The dispatcher's other operations (attributes, strings, parser
        // queries, feature reports, ...) have no user in the library; they
        // are not built and count as numbers without an operation.
        return 0;
    }
}

} // namespace VideoConsoleCore
