// The microcontroller's boot loader on request, and whether it runs.
#include "core/video_console_core.h"

namespace VideoConsoleCore {

bool VideoConsoleCoreImp::Enter_Boot_Mode() {
    if (!guardInitialized() || !guardSelected() || controlsBlockedByUpdate()) {
        return false;
    }
    if (!Check_MCU()) {
        fileLog("----------------------------------------");
        fileLog("[Enter boot mode]");
        fileLog("ERROR: No MCU detected");
        reportDeviceState({.info = "[MCU_Info] ERROR: No MCU detected"});
        return false;
    }
    if (M0_Enter_Boot_Mode() != 0) {
        debugOut("M0_Enter_Boot_Mode\n");
        fileLog("This device has Enter_Boot_Mode");
        return true;
    }
    debugOut("MCU Error:Enter Boot Mode Fail!\n");
    fileLog("MCU Error:Enter Boot Mode Fail!");
    reportDeviceState({.info = "Error: Enter Boot Mode Fail!"});
    return false;
}

uint8_t VideoConsoleCoreImp::Check_Is_Boot_Mode() {
    if (!guardInitialized() || !guardSelected() || controlsBlockedByUpdate()) {
        return 0;
    }
    return checkBootModeRegister();
}

} // namespace VideoConsoleCore
