#include <new>

#include "hid/hid_api_call.h"
#include "hid/hid_device_search.h"

namespace VideoConsoleCore {

namespace {

using telvoran::platform::HidReportType;

uint16_t reportByteLength(const telvoran::platform::HidCaps& caps, HidReportType type) {
    switch (type) {
    case HidReportType::Input: return caps.inputReportByteLength;
    case HidReportType::Output: return caps.outputReportByteLength;
    default: return caps.featureReportByteLength;
    }
}

// How many usages of `usagePage` can be on at once in one report of this
// type: the fields of its button capabilities.
uint32_t maxUsageListLength(const std::vector<HidButtonCaps>& buttons, uint16_t usagePage) {
    uint32_t length = 0;
    for (const HidButtonCaps& caps : buttons) {
        if (caps.usagePage == usagePage) {
            length += caps.reportCount;
        }
    }
    return length;
}

HidDataEntry buttonEntry(const HidButtonCaps& caps, uint32_t maxUsageCount) {
    HidDataEntry entry;
    entry.isButton = 1;
    entry.usagePage = caps.usagePage;
    entry.status = HIDP_STATUS_SUCCESS;
    entry.reportId = caps.reportId;
    entry.usageMin = caps.usageMin;
    entry.usageMax = caps.isRange ? caps.usageMax : caps.usageMin;
    entry.maxUsageCount = maxUsageCount;
    entry.usageList.assign(maxUsageCount, 0);
    return entry;
}

HidDataEntry valueEntry(const HidValueCaps& caps, uint16_t usage) {
    HidDataEntry entry;
    entry.usagePage = caps.usagePage;
    entry.status = HIDP_STATUS_SUCCESS;
    entry.reportId = caps.reportId;
    entry.usage = usage;
    return entry;
}

// One entry per button capability and one per usage of each value
// capability. False for an input range whose maximum lies below its
// minimum; such a range of another type yields no entries.
bool buildDataEntries(HidReportSet& set, HidReportType type) {
    std::vector<HidDataEntry> entries;
    for (const HidButtonCaps& caps : set.buttonCaps) {
        entries.push_back(buttonEntry(caps, maxUsageListLength(set.buttonCaps, caps.usagePage)));
    }
    for (const HidValueCaps& caps : set.valueCaps) {
        if (!caps.isRange) {
            entries.push_back(valueEntry(caps, caps.usageMin));
            continue;
        }
        if (caps.usageMax < caps.usageMin && type == HidReportType::Input) {
            return false;
        }
        for (uint32_t usage = caps.usageMin; usage <= caps.usageMax; ++usage) {
            entries.push_back(valueEntry(caps, static_cast<uint16_t>(usage)));
        }
    }
    set.dataCount = static_cast<uint32_t>(entries.size());
    set.data = std::move(entries);
    return true;
}

bool fillReportSet(HidDeviceRecord& record, HidReportType type) {
    HidReportSet& set = record.report(type);
    const auto index = static_cast<size_t>(type);
    set.reportBuffer.assign(reportByteLength(record.caps, type), 0);
    set.buttonCaps = record.preparsedData->buttonCaps[index];
    set.valueCaps = record.preparsedData->valueCaps[index];
    return buildDataEntries(set, type);
}

} // namespace

bool fillHidDeviceInfo(HidDeviceRecord& record) {
    if (!record.isOpen() || !record.preparsedData) {
        return false;
    }
    try {
        return fillReportSet(record, HidReportType::Input) && fillReportSet(record, HidReportType::Output) &&
               fillReportSet(record, HidReportType::Feature);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace VideoConsoleCore
