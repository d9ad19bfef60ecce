// Exports of the microcontroller firmware update.
#include "core/export_guard.h"
#include "core/video_console_core.h"

using telvoran::guardedExport;
using VideoConsoleCore::g_VideoConsoleCore;

extern "C" {

TELVORAN_API bool KOVRSDK_Start_MCU_FwUpdate(void) {
    return guardedExport(false, [] { return g_VideoConsoleCore.startMcuFwUpdate(); });
}

} // extern "C"
