// Exports of firmware file selection.
#include "core/boundary_heap.h"
#include "core/export_guard.h"
#include "core/video_console_core.h"
#include "core/wide_text.h"

using telvoran::guardedExport;
using VideoConsoleCore::g_VideoConsoleCore;

namespace {
bool setFile(uint32_t mode, const KOVRSDK_WCHAR* path) {
    return guardedExport(false, [&] {
        return path != nullptr && g_VideoConsoleCore.setFirmwareFile(mode, telvoran::wideTextView(path));
    });
}

char* fileVersion(uint32_t mode) {
    return telvoran::guardedTextExport([&] { return g_VideoConsoleCore.getFirmwareFileVersion(mode); });
}
} // namespace

extern "C" {

TELVORAN_API bool KOVRSDK_Set_USB_HexFile(const KOVRSDK_WCHAR* path) { return setFile(0, path); }

TELVORAN_API bool KOVRSDK_Set_MCU_BinFile(const KOVRSDK_WCHAR* path) { return setFile(1, path); }

TELVORAN_API char* KOVRSDK_Get_USB_HexFile_Ver(void) { return fileVersion(0); }

TELVORAN_API char* KOVRSDK_Get_MCU_BinFile_Ver(void) { return fileVersion(1); }

} // extern "C"
