// The controller's light command: the card's LED parameter table (clear,
// reset, save, read) and previews of one slot.
#include <chrono>

#include "classapi/tool_core_controller.h"
#include "core/export_guard.h"
#include "core/video_console_core.h"

namespace VideoConsoleCore {

using telvoran::guardedExport;
using telvoran::platform::clock;
using namespace std::chrono_literals;

namespace {
enum LightCommandKind : uint32_t {
    kClearLights = 0,
    kResetLights = 1,
    kCustomLights = 2,
};

} // namespace

bool ToolCoreControllerImp::parseLightControl(void* input) {
    return guardedExport(false, [&] {
        const auto* command = static_cast<const LightCommand*>(input);
        return command != nullptr && ready() && lightCommand(*command);
    });
}

void ToolCoreControllerImp::readLedTable(VideoConsoleCoreImp&) {
    // Reads the card's LED parameters once the card controls are built.
}

bool ToolCoreControllerImp::lightCommand(const LightCommand& command) {
    // The card's LED parameter and light effect work joins these steps once
    // the card controls are built; the results and the table are final.
    const bool save = command.saveRequest != 0;
    if (command.command != kCustomLights || save) {
        return false;
    }
    if (command.readRequest != 0) {
        return true;
    }
    const auto mode = static_cast<uint8_t>(command.mode);
    if (command.slot >= 1 && command.slot <= m_record->ledTable.size()) {
        m_record->ledTable[command.slot - 1] = {mode, command.colour[0], command.colour[2], command.colour[1],
                                                command.extra};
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

void ToolCoreControllerImp::pulseLightUpdateFlag(VideoConsoleCoreImp*) {
    // Raises the light update flag for 500 ms once the card controls are
    // built.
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
