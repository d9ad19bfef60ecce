#pragma once
// The serial NOR flash parts the card's USB bridge can carry, and the
// geometry of the one it reported last. The bridge identifies its chip
// itself and reports only the row index.
#include <array>
#include <atomic>
#include <cstdint>

namespace VideoConsoleCore {

struct FlashChipRecord {
    uint16_t manufacturerId;  // JEDEC identification; kept for reference,
    uint16_t deviceId;        // rows are found by position only
    uint32_t typeCode;
    const char* partName;
    uint32_t tableIndex;      // the row's own position
    uint32_t reserved;
};

inline constexpr uint32_t kFlashChipCount = 44;
// The row taken for an index the table does not have: an 8 MiB part.
inline constexpr uint32_t kFallbackFlashChipIndex = 25;
// g_FlashChipIndex until a chip has been identified.
inline constexpr uint32_t kNoFlashChipIndex = 65535;

extern const std::array<FlashChipRecord, kFlashChipCount> FlashChipTable;

struct FlashGeometryRecord {
    uint16_t pageSize = 0;        // bytes
    uint16_t pagesPerSector = 0;
    uint32_t sectorSize = 0;      // bytes
    uint16_t sectorsPerBlock = 0;
    uint16_t totalBlocks = 0;
    uint8_t largePart = 0;        // 1 once a part above 16 MiB was identified
};

// The geometry of the chip identified last; all zero until then.
extern FlashGeometryRecord FlashGeometry;
// The index of the chip identified last, or kNoFlashChipIndex.
extern std::atomic<uint32_t> g_FlashChipIndex;

// Fills `geometry` for the part of `record`. False, leaving `geometry` as it
// was, for a part whose geometry is not known.
bool flashGeometryById(FlashGeometryRecord& geometry, const FlashChipRecord& record);

} // namespace VideoConsoleCore
