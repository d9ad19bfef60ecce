#pragma once
// Where the facts of the two image kinds stand, and how they are read.
#include <cstdint>
#include <span>
#include <string>

namespace telvoran::firmware {

// USB bridge raw flash image: file offset n is flash address n.
inline constexpr size_t kUsbVersionOffset = 0x4F0000;
inline constexpr size_t kUsbVersionLength = 16;
inline constexpr size_t kUsbVendorIdOffset = 0x520008;
inline constexpr size_t kUsbProductIdOffset = 0x52000A;
// The shortest bridge image whose rule positions all exist.
inline constexpr size_t kUsbImageMinimumSize = 0x52000C;

// Microcontroller application image, written from the controller's 0x1000.
inline constexpr size_t kMcuVersionOffset = 0x800;
inline constexpr size_t kMcuDeviceTypeOffset = 0x801;
inline constexpr size_t kMcuCodecOffset = 0x808;
inline constexpr size_t kMcuImageMinimumSize = 0x809;
inline constexpr size_t kMcuImageMaximumSize = 114688;

// Larger than any image either engine writes: a bigger file is not one.
inline constexpr uint64_t kMaxFirmwareFileSize = 64u << 20;

// The version text at 0x4F0000, up to its first zero byte (16 at most);
// empty when the image is too short to hold it.
std::string usbImageVersionText(std::span<const uint8_t> image);

// "tt.vv.cc": device type, version and codec bytes as lower-case hex.
std::string mcuImageVersionText(std::span<const uint8_t> image);

struct UsbImageIds {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
};
UsbImageIds usbImageIds(std::span<const uint8_t> image);

} // namespace telvoran::firmware
