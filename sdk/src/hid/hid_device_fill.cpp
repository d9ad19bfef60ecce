#include <map>
#include <new>
#include <optional>

#include "hid/hid_api_call.h"
#include "hid/hid_device_search.h"

namespace VideoConsoleCore {

namespace {

using telvoran::platform::HidReportType;

constexpr HidReportType kReportTypes[] = {HidReportType::Input, HidReportType::Output, HidReportType::Feature};

uint16_t reportByteLength(const telvoran::platform::HidCaps& caps, HidReportType type) {
    switch (type) {
    case HidReportType::Input: return caps.inputReportByteLength;
    case HidReportType::Output: return caps.outputReportByteLength;
    default: return caps.featureReportByteLength;
    }
}

// How many usages of each usage page can be on at once in one report of
// this type: the fields of its button capabilities. Each button entry's
// usage list is as long as its page's count.
std::map<uint16_t, uint32_t> maxUsageListLengths(const std::vector<HidButtonCaps>& buttons) {
    std::map<uint16_t, uint32_t> lengths;
    for (const HidButtonCaps& caps : buttons) {
        lengths[caps.usagePage] += caps.reportCount;
    }
    return lengths;
}

// The data entries of one value capability: one per usage of its range;
// none for a range whose maximum lies below its minimum.
uint64_t valueUsageCount(const HidValueCaps& caps) {
    if (!caps.isRange) {
        return 1;
    }
    return caps.usageMax < caps.usageMin ? 0 : uint64_t{caps.usageMax} - caps.usageMin + 1;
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

// The report buffer and the capability arrays of one report type.
void copyCapabilities(HidDeviceRecord& record, HidReportType type) {
    HidReportSet& set = record.report(type);
    const auto index = static_cast<size_t>(type);
    set.reportBuffer.assign(reportByteLength(record.caps, type), 0);
    set.buttonCaps = record.preparsedData->buttonCaps[index];
    set.valueCaps = record.preparsedData->valueCaps[index];
}

// The usages the data entries of one report type would hold: the button
// entries' usage lists and the value usages, ranges expanded. Nothing for an
// input range whose maximum lies below its minimum.
std::optional<uint64_t> expandedUsages(const HidReportSet& set, HidReportType type) {
    const auto listLengths = maxUsageListLengths(set.buttonCaps);
    uint64_t usages = 0;
    for (const HidButtonCaps& caps : set.buttonCaps) {
        usages += listLengths.at(caps.usagePage);
    }
    for (const HidValueCaps& caps : set.valueCaps) {
        if (caps.isRange && caps.usageMax < caps.usageMin && type == HidReportType::Input) {
            return std::nullopt;
        }
        usages += valueUsageCount(caps);
    }
    return usages;
}

// One entry per button capability and one per usage of each value
// capability.
void buildDataEntries(HidReportSet& set) {
    const auto listLengths = maxUsageListLengths(set.buttonCaps);
    std::vector<HidDataEntry> entries;
    for (const HidButtonCaps& caps : set.buttonCaps) {
        entries.push_back(buttonEntry(caps, listLengths.at(caps.usagePage)));
    }
    for (const HidValueCaps& caps : set.valueCaps) {
        for (uint64_t i = 0; i < valueUsageCount(caps); ++i) {
            entries.push_back(valueEntry(caps, static_cast<uint16_t>(caps.usageMin + i)));
        }
    }
    set.dataCount = static_cast<uint32_t>(entries.size());
    set.data = std::move(entries);
}

} // namespace

bool fillHidDeviceInfo(HidDeviceRecord& record) {
    if (!record.isOpen() || !record.preparsedData) {
        return false;
    }
    try {
        // What the entries will hold is counted before anything is laid
        // out: a descriptor may declare far more than the record can sensibly
        // hold.
        uint64_t usages = 0;
        for (const HidReportType type : kReportTypes) {
            copyCapabilities(record, type);
            const auto typeUsages = expandedUsages(record.report(type), type);
            if (!typeUsages) {
                return false;
            }
            usages += *typeUsages;
        }
        if (usages > telvoran::platform::kMaxHidExpandedUsages) {
            return false;
        }
        for (const HidReportType type : kReportTypes) {
            buildDataEntries(record.report(type));
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace VideoConsoleCore
