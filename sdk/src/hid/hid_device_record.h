#pragma once
// The record of one open HID interface: its path, handle, parsed report
// descriptor, capabilities and, per report type, its report buffer, data
// entries and button and value capabilities. Filled by the HID search and
// held by the core object for the selected card.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/hid_bus.h"

namespace VideoConsoleCore {

// What a packet carries of an open record: the device and its parsed
// descriptor, both owned by the record.
using HidHandle = telvoran::platform::HidDevice*;
using HidPreparsedData = const telvoran::platform::HidDescriptorInfo*;
using HidButtonCaps = telvoran::platform::HidItemCaps;
using HidValueCaps = telvoran::platform::HidItemCaps;

// One data entry: a button capability, or one usage of a value capability.
struct HidDataEntry {
    uint8_t isButton = 0;
    uint8_t reserved = 0;
    uint16_t usagePage = 0;
    uint32_t status = 0;
    uint32_t reportId = 0;
    uint32_t unused = 0;
    // Button part.
    uint32_t usageMin = 0;
    uint32_t usageMax = 0;
    uint32_t maxUsageCount = 0;
    std::vector<uint16_t> usageList;
    // Value part.
    uint16_t usage = 0;
};

// Everything the record keeps for one report type.
struct HidReportSet {
    std::vector<uint8_t> reportBuffer;
    std::vector<HidDataEntry> data;
    uint32_t dataCount = 0;
    std::vector<HidButtonCaps> buttonCaps;
    std::vector<HidValueCaps> valueCaps;
};

struct HidDeviceRecord {
    std::string devicePath;
    // Null when the record is not open.
    std::unique_ptr<telvoran::platform::HidDevice> handle;
    uint32_t readAccess = 0;
    uint32_t writeAccess = 0;
    uint32_t overlapped = 0;
    uint32_t exclusive = 0;
    std::unique_ptr<telvoran::platform::HidDescriptorInfo> preparsedData;
    telvoran::platform::HidCaps caps;
    telvoran::platform::HidAttributes attributes;
    // Indexed by report type: input, output, feature.
    std::array<HidReportSet, 3> reports;

    bool isOpen() const { return handle != nullptr; }
    HidReportSet& report(telvoran::platform::HidReportType type) { return reports[static_cast<size_t>(type)]; }
    const HidReportSet& report(telvoran::platform::HidReportType type) const {
        return reports[static_cast<size_t>(type)];
    }
};

} // namespace VideoConsoleCore
