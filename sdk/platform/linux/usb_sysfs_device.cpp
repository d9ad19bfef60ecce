#include "platform/linux/usb_sysfs_device.h"

#include <charconv>
#include <system_error>
#include <utility>

#include "platform/linux/sysfs.h"
#include "platform/usb_tree.h"

namespace telvoran::platform::linux_os {

namespace fs = std::filesystem;

namespace {
// A HID device sits two levels under its USB device (device, interface,
// HID device); a few more allow for a bridge in between.
constexpr int kLevelsToClimb = 6;
} // namespace

bool isUsbDevice(const fs::path& folder) {
    std::error_code error;
    return fs::is_regular_file(folder / "idVendor", error) && fs::is_regular_file(folder / "idProduct", error) &&
           folder.filename().string().find(':') == std::string::npos;
}

std::optional<fs::path> usbDeviceAbove(const fs::path& folder) {
    fs::path current = folder.parent_path();
    for (int level = 0; level < kLevelsToClimb && current.has_relative_path(); ++level) {
        if (isUsbDevice(current)) {
            return current;
        }
        current = current.parent_path();
    }
    return std::nullopt;
}

uint8_t speedClassOf(const fs::path& usbDevice) {
    const auto text = readAttribute(usbDevice / "speed");
    if (!text) {
        return kUsbLowSpeed;
    }
    if (*text == "1.5") {
        return kUsbLowSpeed;
    }
    unsigned megabits = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), megabits);
    if (error != std::errc{} || end != text->data() + text->size()) {
        return kUsbLowSpeed;
    }
    if (megabits >= 5000) {
        return kUsbSuperSpeed;
    }
    if (megabits >= 480) {
        return kUsbHighSpeed;
    }
    return megabits >= 12 ? kUsbFullSpeed : kUsbLowSpeed;
}

namespace {

// The number of bytes that follow a lead byte, or -1 for a byte that
// cannot lead a sequence.
int followingBytes(unsigned char lead) {
    if (lead < 0x80) {
        return 0;
    }
    if ((lead & 0xE0) == 0xC0) {
        return 1;
    }
    if ((lead & 0xF0) == 0xE0) {
        return 2;
    }
    if ((lead & 0xF8) == 0xF0) {
        return 3;
    }
    return -1;
}

// The code point starting at `at` and its length; nothing for a malformed
// sequence (cut short, overlong, a surrogate, past U+10FFFF).
std::optional<std::pair<char32_t, size_t>> decodeAt(std::string_view text, size_t at) {
    static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    static constexpr unsigned char kLeadBits[] = {0x7F, 0x1F, 0x0F, 0x07};
    const auto lead = static_cast<unsigned char>(text[at]);
    const int extra = followingBytes(lead);
    if (extra < 0 || at + static_cast<size_t>(extra) >= text.size()) {
        return std::nullopt;
    }
    char32_t code = lead & kLeadBits[extra];
    for (int k = 1; k <= extra; ++k) {
        const auto next = static_cast<unsigned char>(text[at + static_cast<size_t>(k)]);
        if ((next & 0xC0) != 0x80) {
            return std::nullopt;
        }
        code = (code << 6) | (next & 0x3F);
    }
    if (code < kSmallest[extra] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
        return std::nullopt;
    }
    return std::pair{code, static_cast<size_t>(extra) + 1};
}

} // namespace

std::u16string utf16FromUtf8(std::string_view text) {
    std::u16string out;
    for (size_t at = 0; at < text.size();) {
        const auto decoded = decodeAt(text, at);
        if (!decoded) {
            out.push_back(u'\uFFFD');
            ++at;
            continue;
        }
        auto [code, length] = *decoded;
        at += length;
        if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
    }
    return out;
}

} // namespace telvoran::platform::linux_os
