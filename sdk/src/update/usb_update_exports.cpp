// Exports of the bridge flash firmware update.
#include "core/export_guard.h"
#include "core/video_console_core.h"

using telvoran::guardedExport;
using VideoConsoleCore::g_VideoConsoleCore;

extern "C" {

TELVORAN_API bool KOVRSDK_Start_USB_FwUpdate(void) {
    return guardedExport(false, [] { return g_VideoConsoleCore.startUsbFwUpdate(); });
}

} // extern "C"
