// The controller's life, its dispatch and the callback registrations.
#include "classapi/tool_core_controller.h"

#include <atomic>

#include "core/export_guard.h"
#include "core/video_console_core.h"
#include "platform/standard_output.h"

namespace VideoConsoleCore {

using telvoran::lockedCall;

namespace {
// The caller's device-state and firmware-update-state callbacks of the
// class interface. The core object calls plain functions of its own record
// types; these adapters hand the record on as the untyped pointer the class
// interface promises.
std::atomic<ToolCoreCallback> g_deviceInfoTarget{nullptr};
std::atomic<ToolCoreCallback> g_firmwareUpdateInfoTarget{nullptr};

bool deviceInfoAdapter(DeviceStateInfo* record) {
    const ToolCoreCallback target = g_deviceInfoTarget.load();
    return target != nullptr && target(record);
}

bool firmwareUpdateInfoAdapter(DevFwUpdateStateInfo* record) {
    const ToolCoreCallback target = g_firmwareUpdateInfoTarget.load();
    return target != nullptr && target(record);
}

// Puts `adapter` in the core object's empty slot and has it call
// `callback`: 1, or -1 when the slot is taken. Registering nothing leaves
// the slot empty, so that a later registration still gets in.
template <typename Adapter>
int registerThroughAdapter(std::atomic<Adapter>& slot, std::atomic<ToolCoreCallback>& target, Adapter adapter,
                           ToolCoreCallback callback) {
    if (slot.load() != nullptr) {
        return -1;
    }
    if (callback == nullptr) {
        return 1;
    }
    target.store(callback);
    slot.store(adapter);
    return 1;
}

// Stores `callback` in an empty slot: 1, or -1 when the slot is taken.
int registerOnce(std::atomic<void*>& slot, ToolCoreCallback callback) {
    void* expected = nullptr;
    return slot.compare_exchange_strong(expected, reinterpret_cast<void*>(callback)) ? 1 : -1;
}
} // namespace

ToolCoreControllerImp::ToolCoreControllerImp(VideoConsoleCoreImp* core) : m_defaultCore(core) {}

ToolCoreControllerImp::~ToolCoreControllerImp() { stopPreviewWorker(); }

int ToolCoreControllerImp::init() {
    return lockedCall([&] {
        VideoConsoleCoreImp* core = m_defaultCore != nullptr ? m_defaultCore : VideoConsoleCoreImp::getInstance();
        m_session.store(core);
        if (!m_record) {
            m_record = std::make_unique<ControllerRecord>();
        }
        // "setting.cfg" of the current folder; an initialised core object
        // only says so.
        core->Init({});
        m_controllerState.store(kControllerInitialised);
        return 0;
    });
}

int ToolCoreControllerImp::start() {
    if (session() != nullptr) {
        m_controllerState.store(kControllerStarted);
    }
    return -1;
}

int ToolCoreControllerImp::exit() {
    return lockedCall([&] {
        m_controllerState.store(kControllerExited);
        stopPreviewWorker();
        return 1;
    });
}

bool ToolCoreControllerImp::runCommand(int command, void* input, void* /*output*/) {
    return lockedCall([&] {
        VideoConsoleCoreImp* core = session();
        const bool noDevices = core == nullptr || core->m_deviceMap.empty();
        const bool started = m_controllerState.load() == kControllerStarted;
        if (noDevices) {
            // Without a card only the diagnostics can run.
            if (started && command == kDiagnosticCommand) {
                parseDiagnostic(input);
            }
            return false;
        }
        if (!started) {
            return true;
        }
        switch (command) {
        case kAudioControlCommand:
            parseAudioControl(input);
            return true;
        case kLightControlCommand:
            parseLightControl(input);
            return true;
        case kFirmwareUpdateCommand:
            parseFirmwareUpdate(input);
            return true;
        case kDiagnosticCommand:
            parseDiagnostic(input);
            return true;
        case kSelectDeviceCommand:
            parseSelectDevice(input);
            return true;
        default:
            return false;
        }
    });
}

int ToolCoreControllerImp::CB_RegisterDeviceInfo(ToolCoreCallback callback) {
    return lockedCall([&] {
        telvoran::platform::writeStandardOutput("[unmanaged] got callback address, calling it...\n");
        VideoConsoleCoreImp* core = session();
        return core == nullptr ? -1 : registerThroughAdapter(core->m_cbDeviceStateInfo, g_deviceInfoTarget,
                                                             &deviceInfoAdapter, callback);
    });
}

int ToolCoreControllerImp::CB_RegisterFirmwareUpdateInfo(ToolCoreCallback callback) {
    return lockedCall([&] {
        VideoConsoleCoreImp* core = session();
        return core == nullptr ? -1 : registerThroughAdapter(core->m_cbDevFwUpdateStateInfo,
                                                             g_firmwareUpdateInfoTarget, &firmwareUpdateInfoAdapter,
                                                             callback);
    });
}

int ToolCoreControllerImp::CB_RegisterDiagnosticInfo(ToolCoreCallback callback) {
    return lockedCall([&] {
        VideoConsoleCoreImp* core = session();
        return core == nullptr ? -1 : registerOnce(core->m_cbDiagnosticInfo, callback);
    });
}

int ToolCoreControllerImp::CB_RegisterAudioInfo(ToolCoreCallback callback) {
    return lockedCall([&] {
        VideoConsoleCoreImp* core = session();
        return core == nullptr ? -1 : registerOnce(core->m_cbAudioInfo, callback);
    });
}

int ToolCoreControllerImp::CB_RegisterLightInfo(ToolCoreCallback callback) {
    return lockedCall([&] {
        VideoConsoleCoreImp* core = session();
        return core == nullptr ? -1 : registerOnce(core->m_cbLightInfo, callback);
    });
}

} // namespace VideoConsoleCore

extern "C" TELVORAN_API VideoConsoleCore::ToolCoreInterface* createToolCore(void) {
    return &VideoConsoleCore::g_ToolCoreController;
}
