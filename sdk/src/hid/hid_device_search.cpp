#include "hid/hid_device_search.h"

#include <cstring>
#include <optional>
#include <new>

#include "backends/backend_choice.h"

namespace VideoConsoleCore {

uint16_t g_SelectedVid = 0;
uint16_t g_SelectedPid = 0;
char g_SelectedSerial[kSelectedSerialSize] = {};
uint32_t g_HidDeviceFound = 0;
uint32_t g_SelectedHidIndex = kNoHidIndex;

namespace {
constexpr size_t kFirstCapacity = 20;

bool isOtherDevice(const std::optional<telvoran::platform::HidAttributes>& listed) {
    return listed && (listed->vendorId != g_SelectedVid || listed->productId != g_SelectedPid);
}
} // namespace

bool setHidSearchTarget(uint16_t vendorId, uint16_t productId, std::string_view serial) {
    if (serial.size() >= kSelectedSerialSize || serial.find('\0') != std::string_view::npos) {
        return false;
    }
    g_SelectedVid = vendorId;
    g_SelectedPid = productId;
    std::memset(g_SelectedSerial, 0, sizeof g_SelectedSerial);
    std::memcpy(g_SelectedSerial, serial.data(), serial.size());
    return true;
}

bool findKnownHidDevices(std::vector<HidDeviceRecord>& list, uint32_t& count) {
    list.clear();
    count = 0;
    g_HidDeviceFound = 0;
    g_SelectedHidIndex = kNoHidIndex;

    auto& backend = telvoran::backends::hidBackend();
    const std::vector<std::string> paths = backend.interfacePaths();
    std::vector<HidDeviceRecord> records;
    size_t index = 0;
    bool done = false;
    while (!done) {
        // The array doubles each pass; records already walked stay as they are.
        try {
            records.resize(records.empty() ? kFirstCapacity : records.size() * 2);
        } catch (const std::bad_alloc&) {
            return false;
        }
        for (; index < records.size(); ++index) {
            if (index >= paths.size()) {
                done = true;
                break;
            }
            // Another device's interface is never opened; its record stays
            // closed, as a failed open leaves it.
            if (isOtherDevice(backend.listedIds(paths[index]))) {
                continue;
            }
            openHidDevice(paths[index], 0, 0, 0, 0, records[index]);
            if (g_HidDeviceFound == 1) {
                g_SelectedHidIndex = static_cast<uint32_t>(index);
                done = true;
                break;
            }
        }
    }
    count = static_cast<uint32_t>(index);
    if (g_HidDeviceFound == 1) {
        list = std::move(records);
    }
    return true;
}

} // namespace VideoConsoleCore
