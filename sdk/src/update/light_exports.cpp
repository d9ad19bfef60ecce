// Exports of the update lights.
#include "core/export_guard.h"
#include "core/video_console_core.h"

using telvoran::guardedExport;
using VideoConsoleCore::g_VideoConsoleCore;

extern "C" {

TELVORAN_API bool KOVRSDK_Set_GPIO_LED(uint8_t value) {
    return guardedExport(false, [&] { return g_VideoConsoleCore.Set_GPIO_LED(value); });
}

TELVORAN_API bool KOVRSDK_Set_Update_GPIO_LED_Lights(uint8_t phase, uint8_t value, uint16_t periodMs) {
    return guardedExport(false,
                         [&] { return g_VideoConsoleCore.Set_Update_GPIO_LED_Lights(phase, value, periodMs); });
}

} // extern "C"
