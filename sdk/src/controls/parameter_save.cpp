#include "controls/parameter_save.h"

#include <chrono>
#include <mutex>

#include <fmt/format.h>

#include "card/mcu_bridge_frame.h"
#include "core/video_console_core.h"

namespace VideoConsoleCore {

namespace {
constexpr auto kSavePause = std::chrono::milliseconds(100);
} // namespace

std::optional<SaveResult> runParameterSave(VideoConsoleCoreImp& core, std::span<uint8_t> command, SaveWait wait) {
    if (command.empty() || command.size() > 0xFF) {
        return std::nullopt;
    }
    std::lock_guard lock(core.m_deviceLock);
    if (!core.AccessIicData(kIicModeWrite, kMcuI2cAddress, static_cast<uint8_t>(command.size()), command.data(), 0)) {
        return std::nullopt;
    }
    auto& clock = telvoran::platform::clock();
    clock.sleepFor(kSavePause);
    for (int read = 0; read < wait.statusReads; ++read) {
        uint8_t status = 0;
        if (!core.mcuReadBytes(kSaveRegister, std::span(&status, 1))) {
            return SaveResult{SaveOutcome::ReadFailed, 0};
        }
        if ((status & wait.busyBit) == 0) {
            return SaveResult{SaveOutcome::Finished, status};
        }
        clock.sleepFor(kSavePause);
    }
    return SaveResult{SaveOutcome::StillBusy, 0};
}

std::string saveStatusText(std::string_view subject, uint8_t status) {
    switch (status) {
    case 0x00: return fmt::format("Save {} Complete!", subject);
    case 0x10: return fmt::format("Save {} Erase Error!", subject);
    case 0x20: return fmt::format("Save {} Write Error!", subject);
    case 0x40: return fmt::format("Save {} Error!", subject);
    default: return fmt::format("Save {} Unknown Error!", subject);
    }
}

} // namespace VideoConsoleCore
