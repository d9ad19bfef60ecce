// The controller's diagnostic and selection commands.
#include <chrono>

#include "classapi/tool_core_controller.h"
#include "core/export_guard.h"
#include "core/video_console_core.h"
#include "core/wide_text.h"
#include "platform/standard_output.h"

namespace VideoConsoleCore {

using telvoran::lockedCall;
using telvoran::platform::clock;

int ToolCoreControllerImp::dumpDiagnosticLog() { return 1; }

bool ToolCoreControllerImp::parseDiagnostic(void* input) {
    return lockedCall([&] {
        const auto* command = static_cast<const DiagnosticCommand*>(input);
        return command != nullptr && ready() && diagnosticCommand(*command);
    });
}

bool ToolCoreControllerImp::diagnosticCommand(const DiagnosticCommand& command) {
    VideoConsoleCoreImp& core = *session();
    if (command.collectMode != 0) {
        if (!command.email.empty()) {
            core.logText("Email: " + command.email);
        }
        if (!command.description.empty()) {
            core.logText("Describe Content: ");
            core.logWideText(command.description);
        }
        if (command.allowPrivacy != 0) {
            core.logText(std::string("isAllowPrivacyToSendLog: ") + "TRUE");
        }
        if (!command.softwareVersion.empty()) {
            core.logText("Software version: " + command.softwareVersion);
        }
        core.collectDiagnosticInfo(command.email);
        return false;
    }
    if (!command.dumpFolder.empty()) {
        // A folder that is not valid UTF-16 names nothing and is not taken.
        if (const auto folder = telvoran::utf16ToUtf8(command.dumpFolder)) {
            core.m_diagnosticFolder = *folder;
        }
    }
    if (command.dumpLog == 1) {
        core.Dump_Log();
    }
    return false;
}

bool ToolCoreControllerImp::parseSelectDevice(void* input) {
    return lockedCall([&] {
        const auto* command = static_cast<const SelectDeviceCommand*>(input);
        return command != nullptr && ready() && selectDeviceCommand(*command);
    });
}

bool ToolCoreControllerImp::selectDeviceCommand(const SelectDeviceCommand& command) {
    VideoConsoleCoreImp& core = *session();
    bool found = false;
    for (const auto& entry : core.m_deviceMap) {
        const auto* info = static_cast<const DeviceInfo*>(entry.first);
        if (info != nullptr && info->productIdText == command.productIdText &&
            info->vendorIdText == command.vendorIdText && info->serialText == command.serialText) {
            found = true;
            break;
        }
    }
    if (!found) {
        telvoran::platform::writeStandardOutput("error !! not find device\n");
        return false;
    }
    using namespace std::chrono_literals;
    clock().sleepFor(50ms);
    clearOldDeviceBuffer();
    clock().sleepFor(50ms);
    cb_GetAudioInfo();
    clock().sleepFor(20ms);
    readLedTable(core);
    return true;
}

bool ToolCoreControllerImp::clearOldDeviceBuffer() {
    return lockedCall([&] {
        if (m_record) {
            m_record->lastAudioState.reset();
        }
        return false;
    });
}

} // namespace VideoConsoleCore
