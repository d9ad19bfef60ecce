#pragma once
// String descriptor slot 3 of the bridge flash's descriptor block, as the
// card holds it.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "flash/flash_place.h"
#include "update/flash_area_table.h"

namespace VideoConsoleCore {

class VideoConsoleCoreImp;

using DescriptorSlot = std::array<uint8_t, kDescriptorSlotLength>;

// The card's slot, read through its own window; nothing when the window or
// the read failed.
std::optional<DescriptorSlot> readCardDescriptorSlot(VideoConsoleCoreImp& core);

// The same with the sector read twice, for a write that keeps the slot;
// `slot` is set only when the two reads agreed.
PlaceRead readCardDescriptorSlotTwice(VideoConsoleCoreImp& core, DescriptorSlot& slot);

// After a failed write that reached the sector holding the slot: puts the
// card's slot back, the sector written whole (the bridge erases it whole)
// with `image`'s bytes around the slot; read back first and after, and
// logged when it cannot be done. True when the slot holds `cardSlot`.
bool restoreCardDescriptorSlot(VideoConsoleCoreImp& core, const DescriptorSlot& cardSlot,
                               std::span<const uint8_t> image, uint32_t sectorSize);

// A USB string descriptor: type 3 and an even length of 2 to 128 bytes.
bool isStringDescriptor(const DescriptorSlot& slot);

// The low byte of each of the first 16 UTF-16 units, NUL-terminated.
void descriptorText(const DescriptorSlot& slot, std::span<uint8_t, kDescriptorTextLength + 1> text);

} // namespace VideoConsoleCore
