#include <algorithm>
#include <optional>

#include "backends/backend_choice.h"
#include "hid/hid_device_search.h"

namespace VideoConsoleCore {

namespace {

using telvoran::backends::hidBackend;

// The serial narrowed to its low bytes, as the search compares it. Nothing
// for a serial that does not fit the search's serial text: a cut serial
// could match another card's.
std::optional<std::string> narrowedSerial(telvoran::platform::HidDevice& device) {
    const auto wide = device.serialNumber();
    if (!wide) {
        return std::nullopt;
    }
    const std::u16string_view units(wide->data(), std::min(wide->size(), wide->find(u'\0')));
    if (units.size() >= kSelectedSerialSize) {
        return std::nullopt;
    }
    std::string narrow;
    for (char16_t unit : units) {
        narrow.push_back(static_cast<char>(unit & 0xFF));
    }
    return narrow;
}

// The card declares its three report kinds as value capabilities each way.
constexpr uint16_t kCardValueCaps = 3;

// A card's node may carry other collections (media keys beside the vendor
// one) under the same identifiers and serial: the card's interface is the
// one whose capabilities fit.
bool isWantedCard(const HidDeviceRecord& record, const std::optional<std::string>& serial) {
    return record.attributes.vendorId == g_SelectedVid && record.attributes.productId == g_SelectedPid &&
           serial && *serial == std::string_view(g_SelectedSerial) &&
           record.caps.numberInputValueCaps >= kCardValueCaps && record.caps.numberOutputValueCaps >= kCardValueCaps;
}

// The handle, parsed descriptor and attributes; false when any is missing.
bool readDeviceBasics(HidDeviceRecord& record) {
    record.handle = hidBackend().open(record.devicePath);
    if (!record.handle) {
        return false;
    }
    auto parsed = telvoran::platform::parseReportDescriptor(record.handle->reportDescriptor(),
                                                            record.handle->topLevelCollection());
    if (!parsed) {
        return false;
    }
    record.preparsedData = std::make_unique<telvoran::platform::HidDescriptorInfo>(std::move(*parsed));
    record.caps = record.preparsedData->caps;
    record.attributes = record.handle->attributes();
    return true;
}

} // namespace

bool openHidDevice(const std::string& path, uint32_t read, uint32_t write, uint32_t overlapped,
                   uint32_t exclusive, HidDeviceRecord& record) {
    closeHidDevice(record);
    record.devicePath = path;
    if (!readDeviceBasics(record)) {
        closeHidDevice(record);
        return false;
    }
    record.readAccess = read;
    record.writeAccess = write;
    record.overlapped = overlapped;
    record.exclusive = exclusive;
    if (!isWantedCard(record, narrowedSerial(*record.handle)) || !fillHidDeviceInfo(record)) {
        closeHidDevice(record);
        return false;
    }
    if (overlapped != 0) {
        record.handle.reset();
        record.handle = hidBackend().open(path);
        if (!record.handle) {
            closeHidDevice(record);
            return false;
        }
    }
    // Only a record that can be used counts as found.
    g_HidDeviceFound = 1;
    return true;
}

void closeHidDevice(HidDeviceRecord& record) {
    record.devicePath.clear();
    record.handle.reset();
    record.preparsedData.reset();
    for (HidReportSet& set : record.reports) {
        set = HidReportSet{};
    }
}

} // namespace VideoConsoleCore
