// The controller's firmware commands: the versions of the files in the
// current folder, and the start of the update of an accepted file.
#include <chrono>

#include "classapi/tool_core_controller.h"
#include "core/export_guard.h"
#include "core/video_console_core.h"

namespace VideoConsoleCore {

using telvoran::lockedCall;

bool ToolCoreControllerImp::startAcceptedUpdate() { return session()->updateFirmware(); }

std::string ToolCoreControllerImp::readFirmwareUpdate() {
    return lockedCall([&] {
        VideoConsoleCoreImp* core = session();
        // The folder load replaces the image an update thread reads.
        if (core == nullptr ||
            !core->guardNotUpdating("Cannot read FW File Version when you update the firmware!\n")) {
            return std::string();
        }
        // What the folder holds now: neither a version remembered from
        // before nor the images accepted for an update.
        const FolderImageVersions versions = core->loadFirmwareFilesFromFolder();
        if (versions.mcu && !versions.mcu->empty()) {
            return *versions.mcu;
        }
        if (versions.usb && !versions.usb->empty()) {
            return *versions.usb;
        }
        return std::string();
    });
}

int ToolCoreControllerImp::updateFirmwareUpdate() {
    // The one handler whose exceptions become its failure value.
    try {
        return lockedCall([&] { return session() != nullptr && startAcceptedUpdate() ? 1 : -1; });
    } catch (...) {
        return -1;
    }
}

bool ToolCoreControllerImp::parseFirmwareUpdate(void* input) {
    return lockedCall([&] {
        const auto* command = static_cast<const FwUpdateCommand*>(input);
        if (command == nullptr || !ready() || command->skipStart != 0 || command->commandPath != 0) {
            return false;
        }
        startAcceptedUpdate();
        return false;
    });
}

void ToolCoreControllerImp::cb_GetFirmwareInfo() {
    lockedCall([&] {
        VideoConsoleCoreImp* core = session();
        if (core == nullptr) {
            return false;
        }
        // Nobody takes the information, so it lives only for this call.
        DeviceFirmwareupdateInfo info;
        info.usbFwVersion = core->getUsbFwVersion();
        telvoran::platform::clock().sleepFor(std::chrono::milliseconds(20));
        info.mcuFwVersion = core->getMcuFwVersion();
        info.usbType = core->Get_Device_USBType();
        info.deviceType = core->lookupDeviceType();
        return true;
    });
}

} // namespace VideoConsoleCore
