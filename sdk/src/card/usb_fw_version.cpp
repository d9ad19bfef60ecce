// The USB bridge firmware's version: the text at the start of the bridge
// flash's private area, with the version held in bridge memory and the boot
// loader's configuration byte logged beside it.
#include <algorithm>
#include <array>
#include <vector>

#include <fmt/format.h>

#include "core/video_console_core.h"
#include "flash/burst_modes.h"

namespace VideoConsoleCore {

namespace {

constexpr uint32_t kMemoryVersionAddress = 84;
constexpr int kMemoryVersionWords = 4;

constexpr uint8_t kVersionWindowMode = 3;
constexpr uint32_t kVersionAddress = 0x4F0000;
constexpr uint32_t kVersionWindowLength = 0x10000;

constexpr uint8_t kBootConfigReadMode = 2;
constexpr uint32_t kBootConfigAddress = 0x70000;
constexpr uint32_t kBootConfigSectorLength = 4096;
constexpr uint8_t kBootConfigUnread = 0xFF;

} // namespace

std::string VideoConsoleCoreImp::getUsbFwVersion() {
    if (!guardInitialized() || !guardSelected() ||
        !guardNotUpdating("Cannot Get USB FW Version when you update the firmware!\n") || !guardNoFlashCallHere()) {
        return {};
    }
    std::string memoryText;
    uint8_t configByte = kBootConfigUnread;
    {
        std::lock_guard lock(m_deviceLock);
        auto memory = readMemoryVersionText();
        if (!memory) {
            return {};
        }
        memoryText = std::move(*memory);
        if (!flashAccess(AP_FLASH_BURST_LATER, kVersionWindowMode, kVersionAddress, kVersionWindowLength, nullptr)) {
            debugOut(
                fmt::format("Unknown error: Couldn't execute AP_FLASH_BURST_LATER--case {}\n", kVersionWindowMode));
            return {};
        }
        std::array<uint8_t, 16> bytes{};
        // A version that could not be read is no version: the text read
        // before stays, and nothing is reported.
        if (!readUsbVersionBytes(bytes)) {
            return {};
        }
        const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
        m_usbFwVersion.assign(bytes.begin(), end);
        configByte = readBootConfigByte();
    }
    if (m_selecting == 0) {
        logUsbVersionLines(memoryText, configByte);
        reportDeviceState({.usbFwText = m_usbFwVersion});
    }
    return m_usbFwVersion;
}

bool VideoConsoleCoreImp::readUsbVersionBytes(std::array<uint8_t, 16>& bytes) {
    // The whole window is read, as the card expects; the version is at its
    // start.
    std::vector<uint8_t> window(kVersionWindowLength, 0);
    uint32_t done = 0;
    if (burstFlashAccess(kBurstReadToMemory, kVersionWindowLength, window, 0, &done) != 0) {
        return false;
    }
    std::copy_n(window.begin(), bytes.size(), bytes.begin());
    return true;
}

std::optional<std::string> VideoConsoleCoreImp::readMemoryVersionText() {
    std::string text;
    for (int i = 0; i < kMemoryVersionWords; ++i) {
        uint32_t word = 0;
        if (!memoryWordAccess(kMemoryWordRead, kMemoryVersionAddress + 4 * i, &word)) {
            return std::nullopt;
        }
        if (i != 0) {
            text += '.';
        }
        text += fmt::format("{:02x}", word & 0xFF);
    }
    return text;
}

uint8_t VideoConsoleCoreImp::readBootConfigByte() {
    std::vector<uint8_t> sector(kBootConfigSectorLength, 0);
    if (!flashAccess(AP_FLASH_READ, kBootConfigReadMode, kBootConfigAddress, kBootConfigSectorLength,
                     sector.data())) {
        debugOut(fmt::format("Unknown error: Couldn't execute AP_FLASH_READ--case {}\n", kBootConfigReadMode));
        fileLog("Unknown error: Couldn't execute AP_FLASH_READ--case ");
        return kBootConfigUnread;
    }
    return sector[0];
}

void VideoConsoleCoreImp::logUsbVersionLines(std::string_view memoryText, uint8_t configByte) const {
    fileLog(fmt::format("USB FW current version: {}", m_usbFwVersion));
    debugOut(fmt::format("USB FW current version: {}\n", m_usbFwVersion));
    fileLog(fmt::format("FW version from memory: {}", memoryText));
    debugOut(fmt::format("FW version from memory: {}\n", memoryText));
    switch (configByte) {
    case 0x00:
        fileLog("USB Boot loader config: 0x00 (Load Original Firmware)");
        debugOut("Bootloader config Byte[0]: 0x00 (Load Original Firmware)\n");
        break;
    case 0x01:
        fileLog("USB Boot loader config: 0x01 (Load Latest Firmware)");
        debugOut("Bootloader config Byte[0]: 0x01 (Load Latest Firmware)\n");
        break;
    case kBootConfigUnread:
        fileLog("USB Boot loader config: Read failed. (Unknown error)");
        debugOut("Bootloader config Byte[0]: Read failed.\n");
        break;
    default: fileLog("USB Boot loader config: "); break;
    }
}

} // namespace VideoConsoleCore
