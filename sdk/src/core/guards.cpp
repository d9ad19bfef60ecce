#include "core/video_console_core.h"

namespace VideoConsoleCore {

bool VideoConsoleCoreImp::guardInitialized() {
    if (m_initialized == 1) {
        return true;
    }
    debugOut("Please Initialization First!  ->  KOVRSDK_Init()\n");
    return false;
}

bool VideoConsoleCoreImp::guardScanned() {
    if (m_scanned == 1) {
        return true;
    }
    debugOut("Please Scan Device First!     ->  KOVRSDK_Scan_DeviceList()\n");
    return false;
}

bool VideoConsoleCoreImp::guardSelected() {
    if (m_deviceSelected == 1) {
        return true;
    }
    debugOut("Please Select Device First!   ->  KOVRSDK_Select_Device()\n");
    return false;
}

bool VideoConsoleCoreImp::guardNotUpdating(std::string_view refusalText) {
    if (!Check_IsFirmwareUpdating()) {
        return true;
    }
    debugOut(refusalText);
    return false;
}

bool VideoConsoleCoreImp::guardNoFlashCallHere() {
    if (m_flashCallThread.load() != std::this_thread::get_id()) {
        return true;
    }
    debugOut("A flash call is running on this thread; this call is refused.\n");
    return false;
}

} // namespace VideoConsoleCore
