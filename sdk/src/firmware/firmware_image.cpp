#include "firmware/firmware_image.h"

#include <algorithm>
#include <fmt/format.h>

namespace telvoran::firmware {

namespace {
uint8_t byteAt(std::span<const uint8_t> image, size_t offset) {
    return offset < image.size() ? image[offset] : 0;
}

uint16_t littleEndian16(std::span<const uint8_t> image, size_t offset) {
    return static_cast<uint16_t>(byteAt(image, offset) | (byteAt(image, offset + 1) << 8));
}
} // namespace

std::string usbImageVersionText(std::span<const uint8_t> image) {
    if (image.size() < kUsbVersionOffset + kUsbVersionLength) {
        return {};
    }
    const auto field = image.subspan(kUsbVersionOffset, kUsbVersionLength);
    const auto end = std::find(field.begin(), field.end(), uint8_t{0});
    return std::string(field.begin(), end);
}

std::string mcuImageVersionText(std::span<const uint8_t> image) {
    return fmt::format("{:02x}.{:02x}.{:02x}", byteAt(image, kMcuDeviceTypeOffset), byteAt(image, kMcuVersionOffset),
                       byteAt(image, kMcuCodecOffset));
}

UsbImageIds usbImageIds(std::span<const uint8_t> image) {
    return {littleEndian16(image, kUsbVendorIdOffset), littleEndian16(image, kUsbProductIdOffset)};
}

} // namespace telvoran::firmware
