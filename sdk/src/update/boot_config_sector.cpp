// The configuration sector is carried whole: in one flash report where the
// card's report holds 4096 data bytes, else in chunks through a window, so
// that the 4 KiB are never cut to one report and the rest zero-filled.
#include <algorithm>
#include <array>
#include <mutex>

#include <fmt/format.h>

#include "core/flash_call_scope.h"
#include "core/video_console_core.h"
#include "flash/burst_modes.h"
#include "flash/flash_place.h"
#include "update/boot_config_sector.h"
#include "update/flash_area_table.h"

namespace VideoConsoleCore {

namespace {

using Sector = std::array<uint8_t, kBootConfigLength>;

// Flash data reports: the report id and three bytes, then the data.
constexpr size_t kFlashDataAt = 4;

// The device lock is held.
bool sectorFitsOneReport(const VideoConsoleCoreImp& core) {
    return core.m_flashDataBuffer.size() >= kFlashDataAt + kBootConfigLength &&
           core.hidReportLength(kHidInput, 0) >= kBootConfigLength;
}

bool openSectorWindow(VideoConsoleCoreImp& core) {
    return core.flashAccess(AP_FLASH_BURST_LATER, kBootConfigWindowMode, kBootConfigAddress, kBootConfigLength,
                            nullptr);
}

bool readSector(VideoConsoleCoreImp& core, std::span<uint8_t> sector) {
    std::fill(sector.begin(), sector.end(), 0);
    if (sectorFitsOneReport(core)) {
        return core.flashAccess(AP_FLASH_READ, kBootConfigWindowMode, kBootConfigAddress, kBootConfigLength,
                                sector.data());
    }
    return openSectorWindow(core) &&
           core.burstFlashAccess(kBurstReadToMemory, kBootConfigLength, sector, 0, nullptr) == 0;
}

bool writeSector(VideoConsoleCoreImp& core, std::span<uint8_t> sector) {
    if (sectorFitsOneReport(core)) {
        return core.flashAccess(AP_FLASH_WRITE, kBootConfigWindowMode, kBootConfigAddress, kBootConfigLength,
                                sector.data());
    }
    return openSectorWindow(core) && core.burstFlashWriteQuietly(kBootConfigLength, sector, nullptr) == 0;
}

FlashPlace bootConfigPlace(VideoConsoleCoreImp& core) {
    return {"Bootloader config sector",
            [&core](std::span<uint8_t> bytes) { return readSector(core, bytes); },
            [&core](std::span<uint8_t> bytes) { return writeSector(core, bytes); }};
}

} // namespace

bool writeBootConfigByte(VideoConsoleCoreImp& core, uint8_t value, bool logReadFailure) {
    const std::string readFailure =
        fmt::format("Unknown error: Couldn't execute AP_FLASH_READ--case {}\n", kBootConfigWindowMode);
    // Nothing here reports through a callback, so the device is held for
    // the whole change.
    std::lock_guard lock(core.m_deviceLock);
    const FlashCallScope flashCall(core);
    const FlashPlace place = bootConfigPlace(core);
    Sector before{};
    const PlaceRead read = readPlaceTwice(core, place, before);
    if (read != PlaceRead::Agreed) {
        if (read == PlaceRead::Failed) {
            core.debugOut(readFailure);
            if (logReadFailure) {
                core.fileLog("Unknown error: Couldn't execute AP_FLASH_READ--case ");
            }
        }
        return false;
    }
    Sector sector = before;
    sector[0] = value;
    if (!writeSector(core, sector)) {
        core.debugOut(
            fmt::format("Unknown error: Couldn't execute AP_FLASH_WRITE--case {}\n", kBootConfigWindowMode));
    } else {
        const PlaceRead readBack = placeReadsBackAs(core, place, sector);
        if (readBack == PlaceRead::Agreed) {
            return true;
        }
        if (readBack == PlaceRead::Failed) {
            core.debugOut(readFailure);
        }
    }
    // The write may have erased the sector: the bytes read before it go
    // back, so the card boots what it booted before this change.
    restorePlace(core, place, before);
    return false;
}

} // namespace VideoConsoleCore
