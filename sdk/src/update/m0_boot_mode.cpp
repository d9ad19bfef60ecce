// Entering the microcontroller's boot loader and waiting for its commands.
#include <array>
#include <chrono>

#include <fmt/format.h>

#include "card/mcu_bridge_frame.h"
#include "core/video_console_core.h"
#include "update/m0_command.h"

namespace VideoConsoleCore {

namespace {

using namespace std::chrono_literals;
using telvoran::platform::clock;

constexpr uint8_t kBootModePin = 1;
constexpr int kWorkModePolls = 300;
constexpr int kVersionPolls = 10;
constexpr int kBusyPolls = 300;
constexpr uint8_t kVersionUnknown = 0xFF;

bool validBootLoaderVersion(uint8_t version) { return version >= 1 && version <= 254; }

} // namespace

uint8_t VideoConsoleCoreImp::M0_Enter_Boot_Mode() {
    const auto fail = [this](std::string_view text) -> uint8_t {
        emitBoth(text);
        return 0;
    };
    uint8_t level = 1;
    if (!gpioAccess(AP_GPIO_SET, kBootModePin, &level)) {
        return fail("set AP_GPIO_SET fail!");
    }
    level = 1;
    if (!gpioAccess(AP_GPIO_WRITE, kBootModePin, &level)) {
        return fail("set AP_GPIO_WRITE fail!");
    }

    bool bootLoaderRuns = false;
    for (int poll = 0; poll < kWorkModePolls && !bootLoaderRuns; ++poll) {
        clock().sleepFor(10ms);
        uint8_t workMode = 0;
        if (!mcuReadBytes(CMD_REG_R_BL_WorkMode, std::span(&workMode, 1))) {
            return fail("read CMD_REG_R_BL_WorkMode fail!");
        }
        if (workMode == kBootLoaderRunning) {
            bootLoaderRuns = true;
        } else if (workMode == kApplicationRunning) {
            clock().sleepFor(1ms);
            std::array<uint8_t, 2> jump{CMD_REG_JumpBootLoader, 0x01};
            if (!AccessIicData(kIicModeWrite, kMcuI2cAddress, static_cast<uint8_t>(jump.size()), jump.data(), 0)) {
                return fail("set CMD_REG_JumpBootLoader fail!");
            }
        }
    }
    if (!bootLoaderRuns) {
        return fail("set boot mode time out!");
    }

    uint8_t version = 0;
    for (int poll = 0; poll < kVersionPolls; ++poll) {
        clock().sleepFor(1ms);
        if (!mcuReadBytes(CMD_REG_BootLoader_Version, std::span(&version, 1))) {
            return fail("read CMD_REG_BootLoader_Version fail!");
        }
        if (validBootLoaderVersion(version)) {
            break;
        }
    }
    m_audioCodecId = 0xFF;
    if (version == kVersionUnknown) {
        // Some boot loaders never report their version; such a card is
        // updated all the same.
        emitBoth(fmt::format("Boot loader version reads 0x{:02X}; going on.", version));
    }
    return version;
}

bool VideoConsoleCoreImp::M0_WaitBusy() {
    for (int poll = 0; poll < kBusyPolls; ++poll) {
        clock().sleepFor(10ms);
        uint8_t busy = 0;
        if (!mcuReadBytes(CMD_REG_R_Busy, std::span(&busy, 1))) {
            return false;
        }
        if (busy == 0) {
            return true;
        }
    }
    fileLog("[M0_WaitBusy] AccessIicData read time out.");
    return false;
}

bool VideoConsoleCoreImp::writeM0Command(std::span<const uint8_t> command) {
    std::array<uint8_t, M0Command::kBlockCommandLength> buffer{};
    if (command.size() > buffer.size()) {
        return false;
    }
    std::copy(command.begin(), command.end(), buffer.begin());
    return AccessIicData(kIicModeWrite, kMcuI2cAddress, static_cast<uint8_t>(command.size()), buffer.data(), 0);
}

} // namespace VideoConsoleCore
