#pragma once
// The parts of a USB device instance identifier, "USB\VID_vvvv&PID_pppp\SERIAL",
// and of the supported-device entries of the settings, "VID_vvvv&PID_pppp".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace telvoran::card {

struct UsbInstanceId {
    std::string vendorText;   // four hexadecimal digits, as written
    std::string productText;  // four hexadecimal digits, as written
    std::string serial;       // up to the first "&" after the second "\"
    uint16_t vendorId = 0;
    uint16_t productId = 0;
};

// Nothing when the identifier does not have that form (an interface of a
// composite device, holding "MI_", has not).
std::optional<UsbInstanceId> splitUsbInstanceId(std::string_view instanceId);

struct SupportedIds {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
};

// The four hexadecimal digits after the first "VID_" and after the first
// "PID_"; nothing when either is missing or not hexadecimal.
std::optional<SupportedIds> parseSupportedIds(std::string_view entry);

// Four hexadecimal digits, in either case.
std::optional<uint16_t> parseFourHexDigits(std::string_view text);

} // namespace telvoran::card
