// The microcontroller firmware's version, from its version registers: the
// device type, the version byte, the audio codec id and the rest of the
// version, as "tt.vv.cc.rrrrrr" in lower-case hexadecimal.
#include <array>

#include <fmt/format.h>

#include "core/video_console_core.h"

namespace VideoConsoleCore {

namespace {

constexpr uint8_t kDeviceTypeRegister = 0xA0;
constexpr uint8_t kVersionByteRegister = 0xA1;
constexpr uint8_t kVersionRestRegister = 0xA2;
constexpr uint8_t kBootCodeRegister = 0xFD;

} // namespace

std::string VideoConsoleCoreImp::getMcuFwVersion() {
    if (!guardInitialized() || !guardSelected() ||
        !guardNotUpdating("Cannot Get MCU FW Version when you update the firmware!\n")) {
        return {};
    }
    uint8_t deviceType = 0;
    uint8_t versionByte = 0;
    std::array<uint8_t, 4> rest{};
    bool read = false;
    {
        std::lock_guard lock(m_deviceLock);
        read = mcuReadBytes(kDeviceTypeRegister, std::span(&deviceType, 1)) &&
               mcuReadBytes(kVersionByteRegister, std::span(&versionByte, 1)) &&
               mcuReadBytes(kVersionRestRegister, rest);
    }
    if (!read) {
        debugOut("ReadEx ERROR\n");
        return {};
    }
    m_mcuFwVersion = fmt::format("{:02x}.{:02x}.{:02x}.{:02x}{:02x}{:02x}", deviceType, versionByte, rest[0],
                                 rest[1], rest[2], rest[3]);
    m_audioCodecId = rest[0];
    if (m_selecting != 0) {
        return m_mcuFwVersion;
    }
    fileLog(fmt::format("MCU FW current version: {}", m_mcuFwVersion));
    if (bootCodeReadWanted()) {
        uint8_t bootCode = 0;
        if (!mcuReadBytes(kBootCodeRegister, std::span(&bootCode, 1))) {
            debugOut("ReadEx ERROR\n");
            return {};
        }
        fileLog(fmt::format("MCU Boot code  version: {:02x}", bootCode));
    }
    debugOut(fmt::format("MCU FW current version: {}\n", m_mcuFwVersion));
    reportDeviceState({.mcuFwText = m_mcuFwVersion});
    return m_mcuFwVersion;
}

bool VideoConsoleCoreImp::bootCodeReadWanted() const {
    const std::string_view value = setting("Boot_code_ver");
    if (value.empty()) {
        return true;
    }
    // Only a number that reads as 0 turns the read off; a value that is no
    // number at all leaves it on.
    const auto number = telvoran::parseSettingNumber(value, 10);
    return !number || *number != 0;
}

std::string VideoConsoleCoreImp::toNarrowString(std::u16string_view text) {
    std::string narrow;
    narrow.reserve(text.size());
    for (const char16_t unit : text) {
        narrow.push_back(static_cast<char>(unit & 0xFF));
    }
    return narrow;
}

} // namespace VideoConsoleCore
