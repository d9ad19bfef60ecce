// Streams a flash window one report per chunk: image bytes to the flash,
// the flash compared with the image, or the flash into memory or the open
// firmware file. Writes and verifications report their progress.
#include <algorithm>

#include <fmt/format.h>

#include "core/video_console_core.h"
#include "flash/burst_modes.h"

namespace VideoConsoleCore {

namespace {

// A flash data report: the report id, three zero bytes, then the data.
constexpr size_t kFlashDataAt = 4;

bool movesImageBytes(uint32_t mode) {
    return mode == kBurstWrite || mode == kBurstVerify || mode == kBurstReadToMemory;
}

bool reportsProgress(uint32_t mode) { return mode == kBurstWrite || mode == kBurstVerify; }

struct Chunk {
    size_t imageAt;      // position in the caller's data
    uint32_t done;       // bytes of the transfer moved before this chunk
    uint32_t length;
};

// The bytes of one read chunk, in the flash data buffer; the device lock is
// held.
bool takeReadChunk(VideoConsoleCoreImp& core, uint32_t mode, const Chunk& chunk, std::span<uint8_t> data) {
    const auto answer = core.readInputReport(HidCommandSpecTable[BURST_FLASH_READ]);
    if (answer.size() < chunk.length) {
        return false;
    }
    const auto bytes = std::span(core.m_flashDataBuffer).first(chunk.length);
    std::copy_n(answer.begin(), chunk.length, bytes.begin());
    if (mode == kBurstVerify) {
        if (!std::equal(bytes.begin(), bytes.end(), data.begin() + chunk.imageAt)) {
            core.debugOut(fmt::format("FlashWrite -- Compare data fail, data(0x{:08x}~0x{:08x}) \n", chunk.imageAt,
                                      chunk.imageAt + chunk.length));
            return false;
        }
        return true;
    }
    if (mode == kBurstReadToMemory) {
        std::copy(bytes.begin(), bytes.end(), data.begin() + chunk.imageAt);
        return true;
    }
    if (core.writeFileData(bytes) < chunk.length) {
        core.debugOut(fmt::format("FlashRead -- Read data fail, data(0x{:08x}~0x{:08x}) \n", chunk.done,
                                  chunk.done + chunk.length));
        return false;
    }
    return true;
}

// One report of the transfer, under the device lock.
bool moveChunk(VideoConsoleCoreImp& core, uint32_t mode, const Chunk& chunk, std::span<uint8_t> data) {
    std::lock_guard lock(core.m_deviceLock);
    std::vector<uint8_t>& buffer = core.m_flashDataBuffer;
    // The card went away or another was selected since the transfer began.
    if (buffer.size() < kFlashDataAt + chunk.length) {
        return false;
    }
    std::fill(buffer.begin(), buffer.end(), 0);
    if (mode == kBurstWrite) {
        std::copy_n(data.begin() + chunk.imageAt, chunk.length, buffer.begin() + kFlashDataAt);
        return core.sendOutputReport(HidCommandSpecTable[BURST_FLASH_WRITE], buffer);
    }
    return takeReadChunk(core, mode, chunk, data);
}

void logTransferStart(const VideoConsoleCoreImp& core, uint32_t mode) {
    if (core.m_updateState.load() != kUpdating) {
        return;
    }
    if (mode == kBurstWrite) {
        core.fileLog("USB firmware is updating..");
        core.debugOut("USB firmware is updating..\n");
    } else if (mode == kBurstVerify) {
        core.fileLog("USB firmware is verify..");
        core.debugOut("USB firmware is verify..\n");
    }
}

// The transfer behind both entry points; `reporting` is false for a write
// that must not show as the update's progress.
uint32_t streamWindow(VideoConsoleCoreImp& core, uint32_t mode, uint32_t length, std::span<uint8_t> data,
                      uint32_t offset, uint32_t* done, bool reporting) {
    uint32_t moved = 0;
    const auto finish = [&] {
        if (done != nullptr) {
            *done = moved;
        }
        return length - moved;
    };
    size_t reportLength = 0;
    {
        std::lock_guard lock(core.m_deviceLock);
        reportLength = core.m_flashDataBuffer.size();
    }
    // A report with no room for data, or a range outside the caller's
    // buffer, moves nothing.
    if (reportLength <= kFlashDataAt || (movesImageBytes(mode) && uint64_t{offset} + length > data.size())) {
        return finish();
    }
    if (reporting) {
        logTransferStart(core, mode);
    }

    // Report lengths are 16-bit, so a chunk length always fits.
    const auto chunkLength = static_cast<uint32_t>(reportLength - kFlashDataAt);
    float lastReported = 0.0f;
    while (moved < length) {
        const Chunk chunk{size_t{offset} + moved, moved, std::min(length - moved, chunkLength)};
        if (!moveChunk(core, mode, chunk, data)) {
            break;
        }
        if (core.m_updateState.load() == kUpdating && core.m_burstBlink.load() != 0) {
            core.burstBlinkStep();
        }
        moved += chunk.length;
        if (reporting && reportsProgress(mode)) {
            const float percent = static_cast<float>(moved) / static_cast<float>(length) * 100.0f;
            // Only a gain of more than one point is worth a report.
            if (percent - lastReported > 1.0f) {
                FwUpdateStateReport report;
                report.status = "Updating";
                report.message = mode == kBurstWrite ? "USB firmware is updating.." : "USB firmware is verifying..";
                report.percent = percent;
                core.reportFwUpdateState(report);
                lastReported = percent;
            }
        }
    }
    return finish();
}

} // namespace

uint32_t VideoConsoleCoreImp::burstFlashAccess(uint32_t mode, uint32_t length, std::span<uint8_t> data,
                                               uint32_t offset, uint32_t* done) {
    return streamWindow(*this, mode, length, data, offset, done, true);
}

uint32_t VideoConsoleCoreImp::burstFlashWriteQuietly(uint32_t length, std::span<uint8_t> data, uint32_t* done) {
    return streamWindow(*this, kBurstWrite, length, data, 0, done, false);
}

} // namespace VideoConsoleCore
