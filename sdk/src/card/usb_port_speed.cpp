// Whether the selected card sits on a USB 3 port: 3 for a port that
// supports USB 3, 2 for any other port (or one not found in the hub tree),
// 0 when the card is not among the present devices.
#include <fmt/format.h>

#include "backends/backend_choice.h"
#include "card/usb_hub_tree.h"
#include "card/usb_instance_id.h"
#include "core/video_console_core.h"
#include "hid/hid_device_search.h"

namespace VideoConsoleCore {

namespace {
// The four digits after "0x" in a selection id text.
std::optional<uint16_t> idOfSelectionText(std::string_view text) {
    if (!text.starts_with("0x") && !text.starts_with("0X")) {
        return std::nullopt;
    }
    return telvoran::card::parseFourHexDigits(text.substr(2));
}
} // namespace

uint8_t VideoConsoleCoreImp::Get_Device_USBType() {
    if (!guardInitialized() || !guardSelected()) {
        return 0;
    }
    if (m_usbType == 0) {
        m_usbType = queryUsbPortSpeed();
    }
    reportDeviceState({.usbType = m_usbType});
    debugOut(fmt::format("USB type: {}\n", m_usbType));
    return m_usbType;
}

uint8_t VideoConsoleCoreImp::queryUsbPortSpeed() {
    const UsbHostControllerInfo tree = enumerateUsbHostControllers();
    const auto vendorId = idOfSelectionText(m_vidText);
    const auto productId = idOfSelectionText(m_pidText);
    const std::string serial(g_SelectedSerial);
    const auto present = telvoran::backends::usbTreeBackend().presentDevices();
    if (!vendorId || !productId || !present) {
        return 0;
    }
    // The card is matched field by field: ids as numbers, the serial exactly.
    uint8_t result = 0;
    for (const auto& device : *present) {
        const auto parts = telvoran::card::splitUsbInstanceId(device.instanceId);
        if (!parts || parts->vendorId != *vendorId || parts->productId != *productId || parts->serial != serial ||
            !device.driverKey) {
            continue;
        }
        result = findUsbSpeedByDriverKey(tree, *device.driverKey) == telvoran::platform::kUsbSuperSpeed ? 3 : 2;
    }
    return result;
}

} // namespace VideoConsoleCore
