// Exports whose bodies read the selected card's microcontroller and
// firmware versions.
#include "core/boundary_heap.h"
#include "core/export_guard.h"
#include "core/video_console_core.h"

using telvoran::guardedExport;
using VideoConsoleCore::g_VideoConsoleCore;

namespace {

// A text result is a heap copy that is never null: empty when the body
// fails or throws.
template <typename Body>
char* heapTextResult(Body&& body) {
    char* text = guardedExport<char*>(nullptr, [&] { return telvoran::newHeapText(body()); });
    return text != nullptr ? text : telvoran::newHeapText("");
}

} // namespace

extern "C" {

TELVORAN_API bool KOVRSDK_Check_Is_MCU_OnBoard(void) {
    return guardedExport(false, [] { return g_VideoConsoleCore.Check_Is_MCU_OnBoard(); });
}

TELVORAN_API char* KOVRSDK_Get_USB_FW_Ver(void) {
    return heapTextResult([] { return g_VideoConsoleCore.getUsbFwVersion(); });
}

TELVORAN_API char* KOVRSDK_Get_MCU_FW_Ver(void) {
    return heapTextResult([] { return g_VideoConsoleCore.getMcuFwVersion(); });
}

} // extern "C"
