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
} // namespace

std::optional<DescriptorSlot> readCardDescriptorSlot(VideoConsoleCoreImp& core) {
    // The whole sector is read, as the card expects of a window; a read into
    // memory reports nothing, so the device is held across it.
    std::vector<uint8_t> sector(kDescriptorBlockLength, 0);
    {
        std::lock_guard lock(core.m_deviceLock);
        if (!core.flashAccess(AP_FLASH_BURST_LATER, kAreaWindowMode, kDescriptorBlockAddress, kDescriptorBlockLength,
                              nullptr) ||
            core.burstFlashAccess(kBurstReadToMemory, kDescriptorBlockLength, sector, 0, nullptr) != 0) {
            return std::nullopt;
        }
    }
    DescriptorSlot slot{};
    std::copy_n(sector.begin() + kDescriptorSlotOffset, slot.size(), slot.begin());
    return slot;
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
