// The boot loader's flash steps over the loaded image: erase and blank
// check of the whole area, then a write or verify of each block.
#include <algorithm>
#include <chrono>
#include <exception>
#include <mutex>

#include "core/video_console_core.h"
#include "flash/firmware_file.h"
#include "update/m0_command.h"

namespace VideoConsoleCore {

namespace {

using namespace std::chrono_literals;

// The loaded image, never longer than what the slot holds.
std::span<const uint8_t> loadedImage() {
    const size_t held = g_FileString.empty() ? 0 : g_FileString.size() - 1;
    return std::span(g_FileString).first(std::min<size_t>(g_dwRead, held));
}

uint16_t loadedBlockCount() {
    return static_cast<uint16_t>(std::min(mcuBlockCount(static_cast<uint32_t>(loadedImage().size())), 0xFFFFu));
}

} // namespace

bool VideoConsoleCoreImp::M0_Erase() {
    const M0Command command = M0Command::wholeArea(M0Command::Erase, loadedBlockCount());
    std::lock_guard lock(m_deviceLock);
    if (!writeM0Command(command.wire())) {
        return false;
    }
    if (!M0_WaitBusy()) {
        fileLog("M0_WaitBusy failed.");
        return false;
    }
    return true;
}

bool VideoConsoleCoreImp::M0_BlankCheck() {
    const M0Command command = M0Command::wholeArea(M0Command::BlankCheck, loadedBlockCount());
    std::lock_guard lock(m_deviceLock);
    return writeM0Command(command.wire()) && M0_WaitBusy();
}

bool VideoConsoleCoreImp::M0_ProgramData() { return runM0BlockPhase(M0Command::Write); }

bool VideoConsoleCoreImp::M0_Verify() { return runM0BlockPhase(M0Command::Verify); }

bool VideoConsoleCoreImp::runM0BlockPhase(uint8_t operation) {
    const bool programming = operation == M0Command::Write;
    debugOut(programming ? "MCU firmware is updating..\n" : "MCU firmware is verify..\n");
    FwUpdateStateReport progress{
        .status = "Updating",
        .message = programming ? "MCU firmware is updating.." : "MCU firmware is verifying..",
    };
    const std::span<const uint8_t> image = loadedImage();
    const auto length = static_cast<uint32_t>(image.size());
    float last = 0.0f;
    uint32_t remaining = length;
    uint32_t address = kMcuApplicationStart;
    while (remaining > 0) {
        const uint32_t count = std::min(remaining, kMcuBlockSize);
        const M0Command command = M0Command::block(static_cast<M0Command::Operation>(operation), address,
                                                   image.subspan(address - kMcuApplicationStart, count));
        {
            std::lock_guard lock(m_deviceLock);
            if (!writeM0Command(command.wire()) || !M0_WaitBusy()) {
                return false;
            }
        }
        timedBlinkStep(updateLight(kLightPhaseUpdating).blinkPeriodMs);
        address += kMcuBlockSize;
        remaining -= count;
        telvoran::platform::clock().sleepFor(1ms);

        const float percent = static_cast<float>(length - remaining) / static_cast<float>(length) * 100.0f;
        progress.percent = percent;
        // Thinned to steps of more than one point, so a phase sends at most
        // 99 records.
        if (percent - last > 1.0f) {
            try {
                reportFwUpdateProgress(progress);
            } catch (const std::exception& error) {
                debugOut(error.what());
                if (programming) {
                    debugOut("\n");
                }
            }
            last = percent;
        }
    }
    return true;
}

} // namespace VideoConsoleCore
