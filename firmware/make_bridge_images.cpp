// Writes one USB bridge flash image per simulated model, for a caller to
// try a bridge update with. An image is a byte-for-byte copy of the
// bridge's serial flash from address 0; the library reads four facts in
// it: the Firmware Area header (0x18000C, 0x180010, big-endian), the
// version text (0x4F0000), the device descriptor with the card's ids
// (0x520000) and the string descriptor slot (0x520180). Everything else is
// our own filler. The image ends with the sector that holds the
// descriptors: the shortest image the library takes is one that reaches the
// product id, and a whole sector spares the card keeping bytes past the end.
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <vector>

#include "image_file.h"

namespace {

struct BridgeImage {
    const char* fileName;
    uint16_t productId;
    std::string_view descriptorText; // 16 characters
    uint32_t seed;
};

constexpr uint16_t kVendorId = 0xABCD;
// Newer than the simulated cards' "24.10.22.01".
constexpr std::string_view kVersionText = "24.12.05.01";
constexpr BridgeImage kImages[] = {
    {"QuenmarTARN_USB_v24.12.05.01.hex", 0x2700, "TARN HDMI Card  ", 0x54524E32},
    {"QuenmarPELL_USB_v24.12.05.01.hex", 0x2701, "PELL HDMI Card  ", 0x50454C32},
};

constexpr size_t kImageSize = 0x530000;
constexpr size_t kHeaderLenAt = 0x18000C;
constexpr size_t kBootSizeAt = 0x180010;
// Header and boot code of the Firmware Area: what the Firmware Area mode
// writes, rounded up to whole sectors.
constexpr uint32_t kHeaderLen = 0x100;
constexpr uint32_t kBootSize = 0xBF00;
constexpr size_t kVersionAt = 0x4F0000;
constexpr size_t kDeviceDescriptorAt = 0x520000;
constexpr size_t kStringDescriptorAt = 0x520180;
constexpr size_t kDescriptorSlotSize = 0x80;

void putBigEndian32(std::vector<uint8_t>& image, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        image[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
    }
}

// The USB 2.0 device descriptor: 18 bytes, the ids little-endian at 8 and 10.
void putDeviceDescriptor(std::vector<uint8_t>& image, uint16_t productId) {
    const std::array<uint8_t, 18> descriptor{
        18,   1,    0x10, 0x02, 0xEF, 0x02, 0x01, 64, // length, type, USB 2.10, class, subclass, protocol, packet
        static_cast<uint8_t>(kVendorId), static_cast<uint8_t>(kVendorId >> 8),
        static_cast<uint8_t>(productId), static_cast<uint8_t>(productId >> 8),
        0x00, 0x01, 1, 2, 3, 1}; // device release 1.00, string indexes, one configuration
    std::copy(descriptor.begin(), descriptor.end(), image.begin() + kDeviceDescriptorAt);
    std::fill_n(image.begin() + kDeviceDescriptorAt + descriptor.size(), kDescriptorSlotSize - descriptor.size(), 0);
}

// Length 0x22, type 3, 16 UTF-16LE characters, zeros to the slot's end.
void putStringDescriptor(std::vector<uint8_t>& image, std::string_view text) {
    std::fill_n(image.begin() + kStringDescriptorAt, kDescriptorSlotSize, 0);
    image[kStringDescriptorAt] = static_cast<uint8_t>(2 + 2 * text.size());
    image[kStringDescriptorAt + 1] = 0x03;
    for (size_t i = 0; i < text.size(); ++i) {
        image[kStringDescriptorAt + 2 + 2 * i] = static_cast<uint8_t>(text[i]);
    }
}

std::vector<uint8_t> buildImage(const BridgeImage& spec) {
    std::vector<uint8_t> image = image_file::filler(kImageSize, spec.seed);
    putBigEndian32(image, kHeaderLenAt, kHeaderLen);
    putBigEndian32(image, kBootSizeAt, kBootSize);
    std::fill_n(image.begin() + kVersionAt, 16, 0);
    std::copy(kVersionText.begin(), kVersionText.end(), image.begin() + kVersionAt);
    putDeviceDescriptor(image, spec.productId);
    putStringDescriptor(image, spec.descriptorText);
    return image;
}

} // namespace

int main(int argc, char** argv) {
    const auto folder = image_file::output_folder(argc, argv);
    if (!folder) {
        return 2;
    }
    for (const auto& spec : kImages) {
        const auto image = buildImage(spec);
        if (!image_file::write(*folder / spec.fileName, image)) {
            return 1;
        }
    }
    return 0;
}
