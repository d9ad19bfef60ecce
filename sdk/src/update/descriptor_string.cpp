// The card's own string descriptor, read from its flash so that an update
// of the Customized Area keeps the text the card carries.
#include <algorithm>
#include <mutex>
#include <vector>

#include "core/video_console_core.h"
#include "flash/burst_modes.h"
#include "update/descriptor_slot.h"

namespace VideoConsoleCore {

namespace {
constexpr uint8_t kStringDescriptorType = 3;

// The whole sector is read, as the card expects of a window.
FlashPlace descriptorSectorPlace(VideoConsoleCoreImp& core) {
    return {"The card's descriptor sector",
            [&core](std::span<uint8_t> sector) {
                // A read into memory reports nothing, so the device is held
                // across it.
                std::lock_guard lock(core.m_deviceLock);
                return core.flashAccess(AP_FLASH_BURST_LATER, kAreaWindowMode, kDescriptorBlockAddress,
                                        kDescriptorBlockLength, nullptr) &&
                       core.burstFlashAccess(kBurstReadToMemory, kDescriptorBlockLength, sector, 0, nullptr) == 0;
            },
            {}};
}

DescriptorSlot slotOf(std::span<const uint8_t> sector) {
    DescriptorSlot slot{};
    std::copy_n(sector.begin() + kDescriptorSlotOffset, slot.size(), slot.begin());
    return slot;
}

// The slot alone, read as part of its sector; written as the whole erase
// sector that holds it.
FlashPlace descriptorSlotPlace(VideoConsoleCoreImp& core, std::span<const uint8_t> image, uint32_t sectorSize) {
    const uint32_t sectorAddress = kDescriptorSlotAddress / sectorSize * sectorSize;
    return {"The card's descriptor slot",
            [&core](std::span<uint8_t> slot) {
                std::vector<uint8_t> sector(kDescriptorBlockLength, 0);
                if (!descriptorSectorPlace(core).read(sector)) {
                    return false;
                }
                const DescriptorSlot read = slotOf(sector);
                std::copy(read.begin(), read.end(), slot.begin());
                return true;
            },
            [&core, image, sectorAddress, sectorSize](std::span<uint8_t> slot) {
                if (image.size() < uint64_t{sectorAddress} + sectorSize) {
                    return false;
                }
                std::vector<uint8_t> sector(image.begin() + sectorAddress, image.begin() + sectorAddress + sectorSize);
                std::copy(slot.begin(), slot.end(), sector.begin() + (kDescriptorSlotAddress - sectorAddress));
                std::lock_guard lock(core.m_deviceLock);
                return core.flashAccess(AP_FLASH_BURST_LATER, kAreaWindowMode, sectorAddress, sectorSize, nullptr) &&
                       core.burstFlashWriteQuietly(sectorSize, sector, nullptr) == 0;
            }};
}

} // namespace

std::optional<DescriptorSlot> readCardDescriptorSlot(VideoConsoleCoreImp& core) {
    std::vector<uint8_t> sector(kDescriptorBlockLength, 0);
    if (!descriptorSectorPlace(core).read(sector)) {
        return std::nullopt;
    }
    return slotOf(sector);
}

PlaceRead readCardDescriptorSlotTwice(VideoConsoleCoreImp& core, DescriptorSlot& slot) {
    std::vector<uint8_t> sector(kDescriptorBlockLength, 0);
    const PlaceRead read = readPlaceTwice(core, descriptorSectorPlace(core), sector);
    if (read == PlaceRead::Agreed) {
        slot = slotOf(sector);
    }
    return read;
}

bool restoreCardDescriptorSlot(VideoConsoleCoreImp& core, const DescriptorSlot& cardSlot,
                               std::span<const uint8_t> image, uint32_t sectorSize) {
    return restorePlace(core, descriptorSlotPlace(core, image, sectorSize), cardSlot);
}

bool isStringDescriptor(const DescriptorSlot& slot) {
    const uint8_t length = slot[0];
    return slot[1] == kStringDescriptorType && length % 2 == 0 && length >= 2 && length <= slot.size();
}

void descriptorText(const DescriptorSlot& slot, std::span<uint8_t, kDescriptorTextLength + 1> text) {
    for (size_t i = 0; i < kDescriptorTextLength; ++i) {
        text[i] = slot[2 + 2 * i];
    }
    text[kDescriptorTextLength] = 0;
}

bool VideoConsoleCoreImp::readDescriptorString(std::span<uint8_t, 17> text) {
    const auto slot = readCardDescriptorSlot(*this);
    if (!slot) {
        return false;
    }
    descriptorText(*slot, text);
    return true;
}

} // namespace VideoConsoleCore
