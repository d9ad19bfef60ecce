// Exports whose bodies read the selected card's microcontroller and
// firmware versions.
#include "core/export_guard.h"
#include "core/video_console_core.h"

using telvoran::guardedExport;
using VideoConsoleCore::g_VideoConsoleCore;

extern "C" {

TELVORAN_API bool KOVRSDK_Check_Is_MCU_OnBoard(void) {
    return guardedExport(false, [] { return g_VideoConsoleCore.Check_Is_MCU_OnBoard(); });
}

TELVORAN_API char* KOVRSDK_Get_USB_FW_Ver(void) {
    return telvoran::guardedTextExport([] { return g_VideoConsoleCore.getUsbFwVersion(); });
}

TELVORAN_API char* KOVRSDK_Get_MCU_FW_Ver(void) {
    return telvoran::guardedTextExport([] { return g_VideoConsoleCore.getMcuFwVersion(); });
}

} // extern "C"
