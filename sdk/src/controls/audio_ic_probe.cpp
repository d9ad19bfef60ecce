// Which audio codec the card carries: the code the microcontroller reports
// and, on request, an identification read of the codec itself through the
// microcontroller's I2C bridge.
#include <array>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/video_console_core.h"

namespace VideoConsoleCore {

namespace {

constexpr uint8_t kAudioCodecRegister = 0xA2;
constexpr uint8_t kCodecUnread = 0xDD;
constexpr uint8_t kCodecWithoutProbe = 3;
constexpr uint8_t kAudioCodecBus = 1;

enum CheckMode : uint8_t { kMcuOnly = 0, kMcuAndProbe = 1 };

struct CodecProbe {
    uint8_t device;
    uint8_t reg;
    std::array<uint8_t, 2> expected;
};

constexpr CodecProbe kIdRegisterFeAt34{0x34, 0xFE, {0x10, 0xEC}};
constexpr CodecProbe kIdRegisterFeAt36{0x36, 0xFE, {0x10, 0xEC}};
constexpr CodecProbe kIdRegisterFeAt38{0x38, 0xFE, {0x10, 0xEC}};
constexpr CodecProbe kIdRegister7eAt34{0x34, 0x7E, {0x00, 0x1A}};

std::vector<CodecProbe> probesFor(uint8_t codecId) {
    switch (codecId) {
    case 0: return {kIdRegisterFeAt34};
    case 1: return {kIdRegisterFeAt36, kIdRegister7eAt34};
    case 2: return {kIdRegister7eAt34};
    case 3: return {};
    case 4: return {kIdRegisterFeAt38};
    default: return {kIdRegisterFeAt34};
    }
}

bool validCodecCode(uint8_t code) { return code <= 4 || code == 0xFF; }

std::string_view okText(bool ok) { return ok ? "true" : "false"; }

} // namespace

bool VideoConsoleCoreImp::Check_Audio() {
    if (!guardInitialized() || !guardSelected() || controlsBlockedByUpdate()) {
        return false;
    }
    // Absent, empty or not a number: the short check.
    uint8_t mode = kMcuOnly;
    if (const std::string_view value = setting("CheckAudioViaMCUI2C"); !value.empty()) {
        mode = static_cast<uint8_t>(telvoran::parseSettingNumber(value).value_or(kMcuOnly));
    }
    uint8_t code = kCodecUnread;
    if (uint8_t read = 0; mcuRegRead(kAudioCodecRegister, &read)) {
        code = read;
    }
    const bool mcuOk = validCodecCode(code);
    if (mode == kMcuOnly) {
        reportDeviceState({.info = fmt::format("[Check_Audio] AudioIC:0x{:02x}, MCU:{}", code, okText(mcuOk))});
        return mcuOk;
    }
    if (code == kCodecWithoutProbe) {
        reportDeviceState({.info = fmt::format("[Check_Audio] AudioIC:0x{:02x}, MCU:true, I2C:Not Support", code)});
        return true;
    }
    const bool i2cOk = mode == kMcuAndProbe && Probe_AudioIC_Via_MCU();
    reportDeviceState({.info = fmt::format("[Check_Audio] AudioIC:0x{:02x}, MCU:{}, I2C:{}", code, okText(mcuOk),
                                           okText(i2cOk))});
    return mcuOk || i2cOk;
}

bool VideoConsoleCoreImp::Probe_AudioIC_Via_MCU() {
    if (controlsBlockedByUpdate()) {
        return false;
    }
    for (const CodecProbe& probe : probesFor(m_audioCodecId)) {
        // Each probe starts from zeros: a failed read must not match on what
        // an earlier probe left.
        std::array<uint8_t, 2> answer{};
        if (MCU_I2C_Bridge_Read(kAudioCodecBus, probe.device, probe.reg, 1, answer.data(),
                                static_cast<uint8_t>(answer.size())) &&
            answer == probe.expected) {
            return true;
        }
    }
    return false;
}

} // namespace VideoConsoleCore
