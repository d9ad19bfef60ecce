// The scan: the present USB devices whose ids the settings list as
// supported, handed out as a device list and to the scan callback.
#include <fmt/format.h>

#include "backends/backend_choice.h"
#include "card/usb_instance_id.h"
#include "core/boundary_heap.h"
#include "core/video_console_core.h"

namespace VideoConsoleCore {

namespace {

using telvoran::card::SupportedIds;
using telvoran::platform::clock;
using namespace std::chrono_literals;

// The device count is 16-bit: a larger setting cannot lengthen a scan.
constexpr int kMaxSupportedEntries = 65535;
constexpr size_t kMaxKeptDevices = 65535;

struct ScannedDevice {
    std::string name;
    std::string serial;
    std::string productText;
    std::string vendorText;
};

// A new list of heap copies; null for no device, or when memory runs out.
DeviceListEntry* newListOf(const std::vector<ScannedDevice>& devices) {
    DeviceListEntry* list = telvoran::newDeviceList(static_cast<uint16_t>(devices.size()));
    if (list == nullptr) {
        return nullptr;
    }
    for (size_t i = 0; i < devices.size(); ++i) {
        list[i].deviceName = telvoran::newHeapText(devices[i].name);
        list[i].serialNumber = telvoran::newHeapText(devices[i].serial);
        list[i].productIdText = telvoran::newHeapText(devices[i].productText);
        list[i].vendorIdText = telvoran::newHeapText(devices[i].vendorText);
        if (!list[i].deviceName || !list[i].serialNumber || !list[i].productIdText || !list[i].vendorIdText) {
            telvoran::releaseDeviceList(list);
            return nullptr;
        }
    }
    return list;
}

} // namespace

bool VideoConsoleCoreImp::scanDeviceList(DeviceListEntry** list, uint16_t* count) {
    if (!guardInitialized()) {
        return false;
    }
    // A firmware file left open by an earlier load is released here, but
    // never under a running update, which owns the file slot.
    if (!Check_IsFirmwareUpdating()) {
        closeFirmwareFile();
    }
    clock().sleepFor(5ms);

    const auto present = telvoran::backends::usbTreeBackend().presentDevices();
    if (!present) {
        return false;
    }

    std::vector<SupportedIds> supported;
    if (const auto entries = telvoran::parseSettingNumber(setting("DevIDNum"))) {
        const int entryCount = std::min(*entries, kMaxSupportedEntries);
        for (int j = 0; j < entryCount; ++j) {
            // An entry that lacks either id, or whose ids are not four
            // hexadecimal digits, lists nothing.
            if (const auto ids = telvoran::card::parseSupportedIds(setting(fmt::format("DevDrvID{}", j)))) {
                supported.push_back(*ids);
            }
        }
    }

    std::vector<ScannedDevice> kept;
    for (const auto& device : *present) {
        clock().sleepFor(2ms);
        const auto parts = telvoran::card::splitUsbInstanceId(device.instanceId);
        if (!parts) {
            continue;
        }
        for (const SupportedIds& ids : supported) {
            if (ids.vendorId != parts->vendorId || ids.productId != parts->productId ||
                kept.size() >= kMaxKeptDevices) {
                continue;
            }
            debugOut(fmt::format("Start to read No.{} Device information.\n", kept.size() + 1));
            kept.push_back({device.description, parts->serial, parts->productText, parts->vendorText});
        }
    }
    // The enumeration's last look, which finds no further device.
    clock().sleepFor(2ms);

    m_devicesFound = kept.empty() ? 0 : 1;
    clock().sleepFor(2ms);
    DeviceListEntry* callerList = newListOf(kept);
    if (!kept.empty() && callerList == nullptr) {
        return false;
    }
    const auto keptCount = static_cast<uint16_t>(kept.size());
    if (const ScanDeviceListCallback callback = m_cbScanDeviceList.load()) {
        // The callback gets its own copy, valid only during the call.
        DeviceListEntry* callbackList = newListOf(kept);
        try {
            callback(callbackList, callbackList != nullptr ? keptCount : 0);
        } catch (...) {
        }
        telvoran::releaseDeviceList(callbackList);
    }
    if (list != nullptr) {
        *list = callerList;
    } else {
        telvoran::releaseDeviceList(callerList);
    }
    if (count != nullptr) {
        *count = keptCount;
    }

    const std::string summary = keptCount > 1
                                    ? fmt::format("Scan Device is completed, {} devices are found.", keptCount)
                                    : fmt::format("Scan Device is completed, {} device is found.", keptCount);
    debugOut(summary + "\n" + std::string(46, '-') + "\n");
    fileLog(std::string(46, '='));
    fileLog(summary);
    m_scanned = 1;
    return true;
}

} // namespace VideoConsoleCore
