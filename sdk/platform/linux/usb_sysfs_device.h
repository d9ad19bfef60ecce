#pragma once
// USB devices as sysfs shows them: a folder with idVendor, idProduct,
// bcdDevice, speed and the optional strings, named after its place in the
// tree ("1-2", "1-2.3"; root hubs "usb1").
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace telvoran::platform::linux_os {

bool isUsbDevice(const std::filesystem::path& folder);

// The USB device a device folder (a HID device, an interface) sits under;
// nothing when it is not on USB.
std::optional<std::filesystem::path> usbDeviceAbove(const std::filesystem::path& folder);

// The speed class of a device's link from its "speed" attribute
// ("1.5", "12", "480", "5000" and faster); low speed when unreadable.
uint8_t speedClassOf(const std::filesystem::path& usbDevice);

// The kernel gives USB strings as UTF-8; the HID calls hand them out as
// UTF-16. A malformed sequence becomes U+FFFD.
std::u16string utf16FromUtf8(std::string_view text);

} // namespace telvoran::platform::linux_os
