#pragma once
// The microcontroller's LED parameter table and the light records the class
// interface hands to its callers. The card stores 16 entries of an effect
// number, a colour and an extra byte; what they mean is the card's business,
// the library only moves the bytes.
//
// Colour order: an entry holds its colour in the light controller's order,
// a light record in the caller's order; the second and third colour bytes
// are exchanged between the two.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace VideoConsoleCore {

inline constexpr size_t kLedSlotCount = 16;

// One slot of the table, five bytes; colour in the controller's order.
struct LedParameterEntry {
    uint8_t effect = 0;
    uint8_t colors[3] = {0, 0, 0};
    uint8_t extra = 0;
};
static_assert(sizeof(LedParameterEntry) == 5, "an LED parameter entry is five bytes");

using LedParameterTable = std::array<LedParameterEntry, kLedSlotCount>;
inline constexpr size_t kLedTableBytes = kLedSlotCount * sizeof(LedParameterEntry);

// One light record, six bytes (the layout of the class interface's light
// control): index = slot + 1, colour in the caller's order.
struct LightRecord {
    uint8_t index = 0;
    uint8_t effect = 0;
    uint8_t colors[3] = {0, 0, 0};
    uint8_t extra = 0;
};
static_assert(sizeof(LightRecord) == 6, "a light record is six bytes");

// The table a reset writes, the same for every card.
inline constexpr LedParameterTable kDefaultLedParameterTable{{
    {1, {0x00, 0x00, 0xFF}, 0},
    {1, {0x00, 0xFF, 0x00}, 0},
    {4, {0x00, 0x00, 0x00}, 0},
    {5, {0x00, 0x00, 0x00}, 0},
    {1, {0xFF, 0x00, 0x00}, 0},
    {3, {0xFF, 0x00, 0xE0}, 0},
    {1, {0x30, 0x08, 0x30}, 0},
    {3, {0xFF, 0x00, 0x00}, 0},
    {3, {0xFF, 0x00, 0x00}, 0},
    {2, {0xFF, 0x00, 0x00}, 0},
    {1, {0xFF, 0x00, 0x00}, 0},
    {2, {0xFF, 0x00, 0xA0}, 0},
    {1, {0xFF, 0x00, 0xA0}, 0},
    {2, {0xFF, 0x00, 0xA0}, 0},
    {1, {0xFF, 0x00, 0xA0}, 0},
    {3, {0xFF, 0x00, 0x00}, 0},
}};

// The record of slot `slot` (0 to 15) holding `entry`.
constexpr LightRecord lightRecordFromEntry(size_t slot, const LedParameterEntry& entry) {
    return {static_cast<uint8_t>(slot + 1), entry.effect, {entry.colors[0], entry.colors[2], entry.colors[1]},
            entry.extra};
}

// The entry a record stands for; its index is not part of it.
constexpr LedParameterEntry entryFromLightRecord(const LightRecord& record) {
    return {record.effect, {record.colors[0], record.colors[2], record.colors[1]}, record.extra};
}

// The 80 bytes the card stores, slot 0 first.
std::array<uint8_t, kLedTableBytes> ledTableBytes(const LedParameterTable& table);
// The table held in 80 bytes, slot 0 first.
LedParameterTable ledTableFromBytes(std::span<const uint8_t, kLedTableBytes> bytes);

} // namespace VideoConsoleCore
