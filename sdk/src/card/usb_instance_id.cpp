#include "card/usb_instance_id.h"

#include <cctype>

namespace telvoran::card {

std::optional<uint16_t> parseFourHexDigits(std::string_view text) {
    if (text.size() != 4) {
        return std::nullopt;
    }
    uint16_t value = 0;
    for (const char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c)) == 0) {
            return std::nullopt;
        }
        const int digit = std::isdigit(static_cast<unsigned char>(c)) != 0
                              ? c - '0'
                              : std::toupper(static_cast<unsigned char>(c)) - 'A' + 10;
        value = static_cast<uint16_t>(value * 16 + digit);
    }
    return value;
}

std::optional<UsbInstanceId> splitUsbInstanceId(std::string_view instanceId) {
    constexpr std::string_view kVendorPrefix = "USB\\VID_";
    constexpr std::string_view kProductPrefix = "PID_";
    if (instanceId.find("MI_") != std::string_view::npos || !instanceId.starts_with(kVendorPrefix)) {
        return std::nullopt;
    }
    const size_t ampersand = instanceId.find('&');
    if (ampersand == std::string_view::npos) {
        return std::nullopt;
    }
    UsbInstanceId parts;
    parts.vendorText = std::string(instanceId.substr(kVendorPrefix.size(), ampersand - kVendorPrefix.size()));

    const std::string_view rest = instanceId.substr(ampersand + 1);
    const size_t backslash = rest.find('\\');
    if (backslash == std::string_view::npos || !rest.starts_with(kProductPrefix)) {
        return std::nullopt;
    }
    parts.productText = std::string(rest.substr(kProductPrefix.size(), backslash - kProductPrefix.size()));
    const std::string_view tail = rest.substr(backslash + 1);
    parts.serial = std::string(tail.substr(0, tail.find('&')));

    const auto vendorId = parseFourHexDigits(parts.vendorText);
    const auto productId = parseFourHexDigits(parts.productText);
    if (!vendorId || !productId) {
        return std::nullopt;
    }
    parts.vendorId = *vendorId;
    parts.productId = *productId;
    return parts;
}

std::optional<SupportedIds> parseSupportedIds(std::string_view entry) {
    const auto digitsAfter = [&](std::string_view marker) -> std::optional<uint16_t> {
        const size_t at = entry.find(marker);
        if (at == std::string_view::npos || at + marker.size() + 4 > entry.size()) {
            return std::nullopt;
        }
        return parseFourHexDigits(entry.substr(at + marker.size(), 4));
    };
    const auto vendorId = digitsAfter("VID_");
    const auto productId = digitsAfter("PID_");
    if (!vendorId || !productId) {
        return std::nullopt;
    }
    return SupportedIds{*vendorId, *productId};
}

} // namespace telvoran::card
