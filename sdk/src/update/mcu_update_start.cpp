// Starting a microcontroller update on the caller's thread: the checks,
// the image load and the update thread.
#include <sys/stat.h>

#include <chrono>
#include <system_error>

#include "core/video_console_core.h"
#include "flash/firmware_file.h"

namespace VideoConsoleCore {

namespace {

using namespace std::chrono_literals;

// Far above any image the engine writes: a longer file is refused rather
// than loaded, a shorter one too long for the card is refused by the thread.
constexpr uint64_t kLargestLoadedFile = 64u << 20;

// The size of the regular file at `path`; nothing when there is none.
std::optional<uint64_t> regularFileSize(const std::filesystem::path& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return static_cast<uint64_t>(info.st_size);
}

} // namespace

std::optional<uint32_t> VideoConsoleCoreImp::claimUpdateState() {
    uint32_t state = m_updateState.load();
    do {
        if (state == kUpdating) {
            return std::nullopt;
        }
    } while (!m_updateState.compare_exchange_weak(state, kUpdating));
    return state;
}

bool VideoConsoleCoreImp::loadAcceptedMcuImage() {
    m_mcuBinFilePath = m_acceptedMcuFilePath;
    m_fwFilePath = m_mcuBinFilePath;
    if (!loadFirmwareFile(kLargestLoadedFile)) {
        return false;
    }
    // Replaced by other bytes since it was accepted, even of the same size,
    // it is not the image that was checked.
    if (g_dwRead < m_acceptedMcuFileSize || !loadedImageStillAccepted(1)) {
        debugOut("The firmware file changed after it was set; please set it again.\n");
        closeFirmwareFile();
        return false;
    }
    return true;
}

bool VideoConsoleCoreImp::startMcuFwUpdate() {
    if (!guardInitialized() || !guardSelected()) {
        return false;
    }
    if (m_mcuFileSet == 0) {
        debugOut("Please select the burn file !\n");
        return false;
    }
    if (!guardNotUpdating("You are already updating!\n") || !guardNoFlashCallHere()) {
        return false;
    }
    // A file gone or cut short since it was accepted is not the image that
    // was checked.
    const auto size = regularFileSize(m_acceptedMcuFilePath);
    if (!size || *size < m_acceptedMcuFileSize) {
        return false;
    }
    const auto previousState = claimUpdateState();
    if (!previousState) {
        debugOut("You are already updating!\n");
        return false;
    }
    try {
        // The state is ours: an earlier update thread has delivered everything
        // and only has to end.
        if (m_hUpdateThread.joinable()) {
            m_hUpdateThread.join();
        }
        if (!loadAcceptedMcuImage()) {
            m_updateState.store(*previousState);
            return false;
        }

        fileLog("--------Start Update MCU--------");
        // Ends the result light of an earlier update.
        stopResultLightsThread();
        reportFwUpdateState({.status = "Updating initialization"});
        telvoran::platform::clock().sleepFor(100ms);
        debugOut("Start write data to flash.\n");
        try {
            m_hUpdateThread = std::thread(&VideoConsoleCoreImp::mcuUpdateThread, this);
        } catch (const std::system_error&) {
            debugOut("MCU Firmware read failed");
            closeFirmwareFile();
            // Nothing of this start is left when its refusal goes out.
            m_updateState.store(kIdle);
            reportFwUpdateState({.status = "UpdateFailed"});
            return false;
        }
        m_mcuFileSet = 0;
        return true;
    } catch (...) {
        // Nothing started: a callback or a debug receiver that throws must
        // not leave the state claimed for good.
        closeFirmwareFile();
        m_updateState.store(kIdle);
        throw;
    }
}

} // namespace VideoConsoleCore
