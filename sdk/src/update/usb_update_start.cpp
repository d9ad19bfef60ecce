// Starting a bridge flash update on the caller's thread: the checks, the
// image load, the flash identification, the refusal of an image the engine
// cannot write whole, and the update thread.
#include <algorithm>
#include <chrono>
#include <system_error>

#include "core/video_console_core.h"
#include "flash/firmware_file.h"
#include "flash/flash_chip_table.h"
#include "update/usb_flash_plan.h"

namespace VideoConsoleCore {

namespace {

using namespace std::chrono_literals;

// Above the largest flash the chip table knows (64 MiB).
constexpr uint64_t kLargestBridgeImage = 64u << 20;

} // namespace

UsbFlashPlanResult planLoadedUsbImage(const VideoConsoleCoreImp& core) {
    const UsbAreaFlags flags{core.m_doAreaEntire != 0, core.m_doAreaOther != 0, core.m_chkFirmware != 0,
                             core.m_chkPrivate != 0, core.m_chkCustomized != 0};
    const FlashGeometryRecord& chip = FlashGeometry;
    const uint64_t flashSize = uint64_t{chip.sectorSize} * chip.sectorsPerBlock * chip.totalBlocks;
    const size_t length = std::min<size_t>(g_dwRead, g_FileString.size());
    return planUsbFlashWrite(std::span(g_FileString.data(), length), flags, core.m_bytesPerBlock, flashSize);
}

bool VideoConsoleCoreImp::loadAcceptedUsbImage() {
    // A file whose length changed since it was accepted is not the image
    // that was checked: it is not even opened.
    std::error_code error;
    if (!std::filesystem::is_regular_file(m_acceptedUsbFilePath, error) ||
        std::filesystem::file_size(m_acceptedUsbFilePath, error) != m_acceptedUsbFileSize) {
        return false;
    }
    m_usbHexFilePath = m_acceptedUsbFilePath;
    m_fwFilePath = m_usbHexFilePath;
    if (!loadFirmwareFile(kLargestBridgeImage)) {
        return false;
    }
    // Changed between the look and the load, or replaced by other bytes of
    // the same size: not the image that was checked.
    if (g_dwRead != m_acceptedUsbFileSize) {
        closeFirmwareFile();
        return false;
    }
    if (!loadedImageStillAccepted(0)) {
        debugOut("The firmware file changed after it was set; please set it again.\n");
        closeFirmwareFile();
        return false;
    }
    return true;
}

bool VideoConsoleCoreImp::updateFirmware() {
    if (m_mcuFileSet != 0) {
        return startMcuFwUpdate();
    }
    if (m_usbFileSet != 0) {
        return startUsbFwUpdate();
    }
    return false;
}

bool VideoConsoleCoreImp::startUsbFwUpdate() {
    if (!guardInitialized() || !guardSelected()) {
        return false;
    }
    if (m_usbFileSet == 0) {
        debugOut("Please select the burn file !\n");
        return false;
    }
    if (!guardNotUpdating("You are already updating!\n") || !guardNoFlashCallHere()) {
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
        // A file gone, unreadable or changed since it was accepted is
        // refused as one that cannot be opened, before anything is sent.
        if (!loadAcceptedUsbImage()) {
            m_updateState.store(kIdle);
            debugOut("Please select the burn file !");
            reportFwUpdateState({.status = "UpdateFailed"});
            return false;
        }

        fileLog("--------Start Update USB--------");
        // Ends the result light of an earlier update.
        stopResultLightsThread();
        reportFwUpdateState({.status = "Updating initialization"});
        if (hasColorUpdateLeds(m_deviceType)) {
            Set_Update_Color_Lights(kLightPhaseUpdating);
            telvoran::platform::clock().sleepFor(100ms);
        }
        getFlashId();
        applyUsbBurnArea();

        // Nothing of this start is left when its refusal goes out: a start
        // from inside that record runs as any other.
        const auto refuse = [this](std::string_view consoleText) {
            closeFirmwareFile();
            m_updateState.store(kIdle);
            debugOut(consoleText);
            reportFwUpdateState({.status = "UpdateFailed"});
            return false;
        };
        if (g_FlashChipIndex.load() == kNoFlashChipIndex) {
            return refuse("Please execute Get ID function !");
        }
        // Everything the thread will read or write is checked now, before the
        // first byte goes to the flash.
        const UsbFlashPlanResult planned = planLoadedUsbImage(*this);
        if (!planned.plan) {
            fileLog(planned.refusal);
            return refuse(std::string(planned.refusal) + "\n");
        }

        debugOut("Start write data to flash.\n");
        try {
            m_hUpdateThread = std::thread(&VideoConsoleCoreImp::usbFlashWriteThread, this);
        } catch (const std::system_error&) {
            return refuse("USB Firmware read failed");
        }
        m_usbFileSet = 0;
        return true;
    } catch (...) {
        // Nothing started: the state must not stay claimed.
        closeFirmwareFile();
        m_updateState.store(kIdle);
        throw;
    }
}

} // namespace VideoConsoleCore
