#pragma once
// What a bridge flash update writes, decided from the image, the area
// flags and the identified chip before anything is written.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace VideoConsoleCore {

class VideoConsoleCoreImp;

struct UsbAreaFlags {
    bool entire = false;      // m_doAreaEntire
    bool areas = false;       // m_doAreaOther
    bool firmware = false;    // m_chkFirmware
    bool privateArea = false; // m_chkPrivate
    bool customized = false;  // m_chkCustomized
};

struct UsbFlashPlan {
    bool mainWrite = false;
    // The main write is the Firmware Area: the boot-loader configuration
    // byte brackets it.
    bool firmwareArea = false;
    uint8_t mainMode = 0;
    uint32_t mainAddress = 0;
    uint32_t mainLength = 0;
    // A whole image that ends inside a sector: the sector's bytes past the
    // image, which the card would erase with it, are read first and written
    // back with the image. The sector starts at keptSectorAddress.
    uint32_t keptTailLength = 0;
    uint32_t keptSectorAddress = 0;
    // The identified chip's, which the bridge erases whole.
    uint32_t sectorSize = 0;
    // The Firmware Area header, for the log.
    uint32_t headerLen = 0;
    uint32_t bootSize = 0;
    bool writePrivate = false;
    bool writeCustomized = false;
};

struct UsbFlashPlanResult {
    std::optional<UsbFlashPlan> plan;
    // Which check refused the image, when no plan.
    std::string_view refusal;
};

// `flashSize` and `sectorSize` are those of the identified chip.
UsbFlashPlanResult planUsbFlashWrite(std::span<const uint8_t> image, const UsbAreaFlags& flags, uint32_t sectorSize,
                                     uint64_t flashSize);

// The plan for the loaded image (g_FileString, g_dwRead) under the core
// object's area flags and the chip identified last.
UsbFlashPlanResult planLoadedUsbImage(const VideoConsoleCoreImp& core);

} // namespace VideoConsoleCore
