// The controller's light command: the card's LED parameter table (clear,
// reset, save, read) and previews of one slot.
#include <chrono>

#include "classapi/tool_core_controller.h"
#include "core/export_guard.h"
#include "core/video_console_core.h"

namespace VideoConsoleCore {

using telvoran::lockedCall;
using telvoran::platform::clock;
using namespace std::chrono_literals;

namespace {
enum LightCommandKind : uint32_t {
    kClearLights = 0,
    kResetLights = 1,
    kCustomLights = 2,
};

// Effects the light controller runs on its own; every other one shows the
// command's colour first.
bool effectWithoutColour(uint32_t mode) {
    switch (mode) {
    case 4:
    case 5:
    case 6:
    case 8:
    case 10:
    case 11:
    case 12:
    case 13:
        return true;
    default:
        return false;
    }
}

// Runs `work` with the light update flag raised; the flag goes down again
// only when raising it went through.
template <typename Work>
void withLightUpdateFlag(VideoConsoleCoreImp& core, Work&& work) {
    uint8_t raised = 1;
    const bool flagRaised = core.Led_Update_Flag(0, &raised);
    work();
    if (flagRaised) {
        uint8_t lowered = 0;
        core.Led_Update_Flag(0, &lowered);
    }
}
} // namespace

bool ToolCoreControllerImp::parseLightControl(void* input) {
    return lockedCall([&] {
        const auto* command = static_cast<const LightCommand*>(input);
        return command != nullptr && ready() && lightCommand(*command);
    });
}

void ToolCoreControllerImp::readLedTable(VideoConsoleCoreImp& core) {
    for (const LightRecord& record : core.Read_Led_Parameters()) {
        if (record.index >= 1 && record.index <= kLedSlotCount) {
            m_record->ledTable[record.index - 1] = entryFromLightRecord(record);
        }
    }
}

bool ToolCoreControllerImp::lightCommand(const LightCommand& command) {
    VideoConsoleCoreImp& core = *session();
    const bool save = command.saveRequest != 0;
    if (command.command == kClearLights || command.command == kResetLights) {
        if (save) {
            withLightUpdateFlag(core, [&] {
                if (command.command == kClearLights) {
                    core.Clear_Led_Parameters();
                } else {
                    core.Reset_Led_Parameters();
                }
                readLedTable(core);
            });
        }
        return false;
    }
    if (command.command != kCustomLights) {
        return false;
    }
    if (save) {
        const LedParameterTable table = m_record->ledTable;
        withLightUpdateFlag(core, [&] { core.Save_Led_Parameters(table); });
        return false;
    }
    if (command.readRequest != 0) {
        readLedTable(core);
        withLightUpdateFlag(core, [] { clock().sleepFor(200ms); });
        return true;
    }

    // A preview of one slot; the colour goes to the controller exchanged.
    const auto mode = static_cast<uint8_t>(command.mode);
    const LedParameterEntry entry{mode, {command.colour[0], command.colour[2], command.colour[1]}, command.extra};
    if (!effectWithoutColour(command.mode)) {
        core.Preview_Light_Color({entry.colors[0], entry.colors[1], entry.colors[2]});
    }
    core.Apply_Light_Mode(mode);
    if (command.slot >= 1 && command.slot <= kLedSlotCount) {
        m_record->ledTable[command.slot - 1] = entry;
    }
    destroyStopPreviewThread();
    clock().sleepFor(100ms);
    runStopPreviewThread();
    return false;
}

// ---------------------------------------------------------------------------
// The stop-preview timer.

void ToolCoreControllerImp::runStopPreviewThread() {
    VideoConsoleCoreImp* core = session();
    if (core == nullptr) {
        return;
    }
    {
        std::lock_guard lock(m_previewMutex);
        ++m_previewGeneration;
        m_previewArmed = true;
        m_previewStop = false;
        if (!m_previewThread.joinable()) {
            m_previewThread = std::thread([this, core] {
                std::unique_lock workerLock(m_previewMutex);
                while (!m_previewStop) {
                    if (!m_previewArmed) {
                        m_previewWake.wait(workerLock, [this] { return m_previewStop || m_previewArmed; });
                        continue;
                    }
                    workerLock.unlock();
                    stopPreview(core);
                    workerLock.lock();
                }
            });
        }
    }
    m_previewWake.notify_all();
}

void ToolCoreControllerImp::destroyStopPreviewThread() {
    {
        std::lock_guard lock(m_previewMutex);
        ++m_previewGeneration;
        m_previewArmed = false;
    }
    m_previewWake.notify_all();
}

void ToolCoreControllerImp::stopPreview(VideoConsoleCoreImp* core) {
    if (core == nullptr) {
        return;
    }
    {
        std::unique_lock lock(m_previewMutex);
        const uint64_t generation = m_previewGeneration;
        // About 4.5 s without a new preview (90 waits of 50 ms).
        const bool interrupted = clock().waitFor(m_previewWake, lock, 90 * 50ms, [&] {
            return m_previewStop || m_previewGeneration != generation;
        });
        if (interrupted) {
            return;
        }
        m_previewArmed = false;
    }
    pulseLightUpdateFlag(core);
}

void ToolCoreControllerImp::pulseLightUpdateFlag(VideoConsoleCoreImp* core) {
    try {
        withLightUpdateFlag(*core, [] { clock().sleepFor(500ms); });
    } catch (...) {
        // A failed pulse leaves the lights as the preview left them.
    }
}

void ToolCoreControllerImp::stopPreviewWorker() {
    {
        std::lock_guard lock(m_previewMutex);
        m_previewStop = true;
        m_previewArmed = false;
    }
    m_previewWake.notify_all();
    if (m_previewThread.joinable()) {
        m_previewThread.join();
    }
}

} // namespace VideoConsoleCore
