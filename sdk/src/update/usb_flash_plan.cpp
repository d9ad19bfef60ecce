// Every range an update reads or writes must lie inside the image and the
// flash; the lengths are taken in 64 bits, so a header that adds up past
// 4 GiB cannot wrap into a short, plausible write.
#include "update/usb_flash_plan.h"

#include <algorithm>

#include "update/flash_area_table.h"

namespace VideoConsoleCore {

namespace {

// Reads image[at] to image[at + 3] without a bounds check, so it relies on the caller having
// checked that the image reaches that far.
uint32_t bigEndian32(std::span<const uint8_t> image, size_t at) {
    return static_cast<uint32_t>(image[at]) << 24 | static_cast<uint32_t>(image[at + 1]) << 16 |
           static_cast<uint32_t>(image[at + 2]) << 8 | static_cast<uint32_t>(image[at + 3]);
}

UsbFlashPlanResult refused(std::string_view why) { return {std::nullopt, why}; }

} // namespace

// Checks run in order, and the first one that fails returns its text with no plan. When entire and
// the Firmware Area are both selected, the Firmware Area write wins, because the whole-image
// branch requires firmwareArea to be false.
UsbFlashPlanResult planUsbFlashWrite(std::span<const uint8_t> image, const UsbAreaFlags& flags, uint32_t sectorSize,
                                     uint64_t flashSize) {
    if (sectorSize == 0) {
        return refused("The flash chip's sector size is not known; the USB firmware is not written.");
    }
    if (image.empty()) {
        return refused("The USB firmware image is empty.");
    }
    if (image.size() > flashSize) {
        return refused("The USB firmware image is larger than the flash.");
    }
    // Every mode reads the Firmware Area header; a whole image without one
    // is no flash image, whatever the file selection let through.
    if (image.size() < kFirmwareHeaderEnd) {
        return refused("The USB firmware image ends before the Firmware Area header.");
    }
    UsbFlashPlan plan;
    plan.sectorSize = sectorSize;
    plan.mainWrite = flags.entire || (flags.areas && flags.firmware);
    plan.firmwareArea = flags.areas && flags.firmware;
    if (plan.mainWrite && !plan.firmwareArea) {
        plan.mainMode = kWholeImageWindowMode;
        plan.mainLength = static_cast<uint32_t>(image.size());
        // Example: an image of 0x1800 bytes with 0x1000-byte sectors has sector end 0x2000, so
        // 0x800 bytes are kept from the sector at 0x1000. An image of whole sectors keeps none,
        // and the kept tail never passes the flash's end.
        const uint64_t sectorEnd = (uint64_t{image.size()} + sectorSize - 1) / sectorSize * sectorSize;
        plan.keptTailLength = static_cast<uint32_t>(std::min<uint64_t>(sectorEnd, flashSize) - image.size());
        plan.keptSectorAddress = static_cast<uint32_t>(image.size() / sectorSize * sectorSize);
    }
    if (plan.firmwareArea) {
        plan.headerLen = bigEndian32(image, kHeaderLenOffset);
        plan.bootSize = bigEndian32(image, kBootSizeOffset);
        // Summed in 64 bits: header 0x100 with boot 0x1F00 gives 0x2000, rounded 0x2000; with boot
        // 0x1F01 it gives 0x2001, rounded up to 0x3000, which must still fit the area.
        const uint64_t length = uint64_t{plan.headerLen} + plan.bootSize;
        const uint64_t rounded = (length + sectorSize - 1) / sectorSize * sectorSize;
        const FlashAreaRecord& area = FlashAreaTable[kFirmwareArea];
        if (length == 0 || rounded > area.size) {
            return refused("The Firmware Area length in the image (Header_len + Boot_Size) is 0 or larger than the "
                           "Firmware Area.");
        }
        // The rounded write, padding included, is taken from the image, so the image must reach
        // the area start plus the rounded length.
        if (area.startAddress + rounded > image.size()) {
            return refused("The USB firmware image ends before the end of its Firmware Area.");
        }
        plan.mainMode = kFirmwareAreaWindowMode;
        plan.mainAddress = area.startAddress;
        plan.mainLength = static_cast<uint32_t>(rounded);
    }
    // The Private and Customized Areas are checked only under the area flags, and each selected
    // one needs the image to reach that area's end.
    if (flags.areas) {
        plan.writePrivate = flags.privateArea;
        plan.writeCustomized = flags.customized;
        if (plan.writePrivate && image.size() < FlashAreaTable[kPrivateArea].endAddress()) {
            return refused("The USB firmware image ends before the end of the Private Area.");
        }
        if (plan.writeCustomized && image.size() < FlashAreaTable[kCustomizedArea].endAddress()) {
            return refused("The USB firmware image ends before the end of the Customized Area.");
        }
    }
    return {plan, {}};
}

} // namespace VideoConsoleCore
