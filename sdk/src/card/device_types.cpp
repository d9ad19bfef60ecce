/*
 * Maps the selected card's USB vendor and product ids to the model code the library branches on.
 * It scans a fixed table from the start, and a pair the table lacks yields kDeviceTypeUnknown.
 */
#include "card/device_types.h"

#include "core/video_console_core.h"
#include "hid/hid_device_search.h"

namespace VideoConsoleCore {

namespace {
// The card makers' USB vendor ids; the updater's cards (TARN, PELL) carry
// kVendorB.
constexpr uint16_t kVendorA = 0x2E7A;
constexpr uint16_t kVendorB = 0xABCD;
constexpr uint16_t kVendorC = 0x3C4D;
constexpr uint16_t kVendorD = 0x4E5F;
} // namespace

const std::array<DeviceTypeEntry, 8> DeviceTypeTable = {{
    {kVendorA, 0xE001, kDeviceTypeMosk},
    {kVendorA, 0x1A35, kDeviceTypeQuib},
    {kVendorA, 0x1A33, 8},
    {kVendorA, 0x1A36, kDeviceTypeQuib},
    {kVendorB, 0x2700, kDeviceTypeTarn},
    {kVendorB, 0x2701, kDeviceTypePell},
    {kVendorC, 0xE10B, 32},
    {kVendorD, 0x0D07, 17},
}};

uint8_t VideoConsoleCoreImp::lookupDeviceType() const {
    for (const DeviceTypeEntry& entry : DeviceTypeTable) {
        // Both ids must match, so a product id listed under one vendor never selects an entry of
        // another vendor.
        if (entry.productId == g_SelectedPid && entry.vendorId == g_SelectedVid) {
            return entry.deviceType;
        }
    }
    return kDeviceTypeUnknown;
}

} // namespace VideoConsoleCore
