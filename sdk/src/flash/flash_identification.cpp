// Identification of the serial flash behind the card's USB bridge: the
// bridge reports a row index of the chip table; the row gives the part's
// name and geometry.
#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "core/video_console_core.h"
#include "flash/flash_chip_table.h"

namespace VideoConsoleCore {

namespace {

constexpr std::string_view kRule = "----------------------------------------";

// The index is the first two bytes of the answer, little-endian.
constexpr size_t kIndexBytes = 2;

} // namespace

bool VideoConsoleCoreImp::getFlashId() {
    if (m_hidFound == 0) {
        debugOut("Device not found !");
        return false;
    }
    uint32_t index = 0;
    {
        std::lock_guard lock(m_deviceLock);
        const auto answer = readInputReport(HidCommandSpecTable[REPORT_FLASH_GET_ID]);
        if (answer.size() < kIndexBytes || m_commandBuffer.size() < kIndexBytes) {
            debugOut("Unknown error: Couldn't execute REPORT_FLASH_GET_ID function\n");
            return false;
        }
        std::fill(m_commandBuffer.begin(), m_commandBuffer.end(), 0);
        std::copy_n(answer.begin(), kIndexBytes, m_commandBuffer.begin());
        index = static_cast<uint32_t>(m_commandBuffer[0]) | static_cast<uint32_t>(m_commandBuffer[1]) << 8;
    }
    g_FlashChipIndex.store(index);
    debugOut(fmt::format("Device ID: {}\n", index));
    if (index >= kFlashChipCount) {
        index = kFallbackFlashChipIndex;
        g_FlashChipIndex.store(index);
    }
    const FlashChipRecord& chip = FlashChipTable[index];
    const bool geometryKnown = flashGeometryById(FlashGeometry, chip);

    telvoran::platform::clock().sleepFor(std::chrono::milliseconds(4));
    if (!m_fwFilePath.empty()) {
        debugOut(m_fwFilePath.string() + "\n");
    }

    fileLog(kRule);
    fileLog("NOR(0, 0) init device");
    fileLog(kRule);
    fileLog(fmt::format("Name            : {}", chip.partName));
    if (!geometryKnown) {
        // What an earlier chip left in the geometry says nothing about this
        // one: no sizes are logged, and the sector size stays unknown (0), on
        // which the flash writer refuses to run.
        fileLog(fmt::format("Device ID       : {}", index));
        m_bytesPerBlock = 0;
        return true;
    }
    const FlashGeometryRecord& geometry = FlashGeometry;
    const uint32_t totalBytes = geometry.sectorSize * geometry.sectorsPerBlock * geometry.totalBlocks;
    fileLog(fmt::format("Page Size       : {} Bytes", geometry.pageSize));
    fileLog(fmt::format("Sector Size     : {} Bytes", geometry.sectorSize));
    fileLog(fmt::format("Total Blocks    : {}", geometry.totalBlocks));
    fileLog(fmt::format("Device ID       : {}", index));
    fileLog(fmt::format("Pages per Sector: {}", geometry.sectorSize / geometry.pageSize));
    fileLog(fmt::format("Sector in Block : {}", geometry.sectorsPerBlock));
    fileLog(fmt::format("Total Size      : {} MB", totalBytes >> 20));
    m_bytesPerBlock = geometry.sectorSize;
    return true;
}

void VideoConsoleCoreImp::resetFlashIdentification() {
    g_FlashChipIndex.store(kNoFlashChipIndex);
    FlashGeometry = FlashGeometryRecord{};
    m_bytesPerBlock = 0;
}

} // namespace VideoConsoleCore
