#pragma once
// The layout of the bridge's serial flash as the bridge flash update sees
// it: a raw image of the flash, image offset n being flash address n.
#include <array>
#include <cstddef>
#include <cstdint>

namespace VideoConsoleCore {

struct FlashAreaRecord {
    uint32_t startAddress;
    uint32_t size;

    constexpr uint32_t endAddress() const { return startAddress + size; }
};

enum FlashAreaRow : std::size_t { kFirmwareArea = 0, kPrivateArea = 1, kCustomizedArea = 2 };

extern const std::array<FlashAreaRecord, 3> FlashAreaTable;

// Mode bytes of the update's flash windows.
inline constexpr uint8_t kWholeImageWindowMode = 1;
inline constexpr uint8_t kFirmwareAreaWindowMode = 0;
inline constexpr uint8_t kAreaWindowMode = 3;
inline constexpr uint8_t kBootConfigWindowMode = 2;

// The Firmware Area's header: big-endian lengths whose sum, raised to whole
// sectors, is what the area write carries.
inline constexpr uint32_t kHeaderLenOffset = 0x18000C;
inline constexpr uint32_t kBootSizeOffset = 0x180010;
inline constexpr uint32_t kFirmwareHeaderEnd = 0x180014;

// The descriptor block in the Customized Area, 128-byte slots; slot 3 is
// the string descriptor whose text the card keeps across an area update.
inline constexpr uint32_t kDescriptorBlockAddress = 0x520000;
inline constexpr uint32_t kDescriptorBlockLength = 0x10000;
inline constexpr uint32_t kDescriptorSlotOffset = 0x180;
inline constexpr uint32_t kDescriptorSlotLength = 0x80;
inline constexpr uint32_t kDescriptorSlotAddress = kDescriptorBlockAddress + kDescriptorSlotOffset;
inline constexpr uint32_t kDescriptorTextLength = 16;

// The boot loader's configuration sector; its byte 0 chooses the firmware
// the card boots: 0x01 the Firmware Area's, 0x00 the original.
inline constexpr uint32_t kBootConfigAddress = 0x70000;
inline constexpr uint32_t kBootConfigLength = 4096;
inline constexpr uint8_t kBootOriginalFirmware = 0x00;
inline constexpr uint8_t kBootLatestFirmware = 0x01;

} // namespace VideoConsoleCore
