// Exports whose bodies are the core object's own small methods.
#include <atomic>

#include "core/export_guard.h"
#include "core/video_console_core.h"
#include "core/wide_text.h"

using telvoran::guardedExport;
using VideoConsoleCore::g_VideoConsoleCore;

namespace {
// Whether each callback was opened through the exported functions.
std::atomic<bool> g_CbScanDeviceListOpen{false};
std::atomic<bool> g_CbDeviceStateInfoOpen{false};
std::atomic<bool> g_CbDevFwUpdateStateInfoOpen{false};

template <typename Store>
int openCallback(std::atomic<bool>& openedMark, Store&& store) {
    bool expected = false;
    if (!openedMark.compare_exchange_strong(expected, true)) {
        return 0;
    }
    store();
    return 1;
}

int closeCallback(std::atomic<bool>& openedMark) {
    bool expected = true;
    return openedMark.compare_exchange_strong(expected, false) ? 1 : 0;
}
} // namespace

extern "C" {

TELVORAN_API bool KOVRSDK_Init(const KOVRSDK_WCHAR* settingsPath) {
    return guardedExport(false, [&] {
        // A caller would otherwise see nothing start and never learn why.
        if (settingsPath == nullptr) {
            g_VideoConsoleCore.debugOut("KOVRSDK_Init: the settings path is null; the library is not started.\n");
            return false;
        }
        const auto path = telvoran::pathFromWide(settingsPath);
        if (!path) {
            g_VideoConsoleCore.debugOut(
                "KOVRSDK_Init: the settings path is not valid UTF-16; the library is not started.\n");
            return false;
        }
        return g_VideoConsoleCore.Init(*path);
    });
}

TELVORAN_API bool KOVRSDK_Free_PeCHAR(char** text) {
    return guardedExport(true, [&] { return g_VideoConsoleCore.Free_PeCHAR(text); });
}

TELVORAN_API bool KOVRSDK_Free_DeviceList(DeviceListEntry** list, uint16_t* count) {
    return guardedExport(true, [&] { return g_VideoConsoleCore.Free_DeviceList(list, count); });
}

// Lock-free, so it can be polled while another export runs.
TELVORAN_API int KOVRSDK_Check_IsFirmwareUpdating(void) {
    return g_VideoConsoleCore.Check_IsFirmwareUpdating() ? 1 : 0;
}

TELVORAN_API bool KOVRSDK_Switch_Console_Logging_Mode(uint8_t on) {
    return guardedExport(false, [&] { return g_VideoConsoleCore.Switch_Console_Logging_Mode(on); });
}

TELVORAN_API int KOVRSDK_Open_CB_Scan_DeviceList(ScanDeviceListCallback callback) {
    return guardedExport(0, [&] {
        return openCallback(g_CbScanDeviceListOpen, [&] { g_VideoConsoleCore.Open_CB_Scan_DeviceList(callback); });
    });
}

TELVORAN_API int KOVRSDK_Open_CB_Device_StateInfo(DeviceStateInfoCallback callback) {
    return guardedExport(0, [&] {
        return openCallback(g_CbDeviceStateInfoOpen, [&] { g_VideoConsoleCore.Open_CB_Device_StateInfo(callback); });
    });
}

TELVORAN_API int KOVRSDK_Open_CB_DevFwUpdate_StateInfo(DevFwUpdateStateInfoCallback callback) {
    return guardedExport(0, [&] {
        return openCallback(g_CbDevFwUpdateStateInfoOpen,
                            [&] { g_VideoConsoleCore.Open_CB_DevFwUpdate_StateInfo(callback); });
    });
}

// Closing keeps the stored callback: the library goes on calling it until a
// later open stores another one.
TELVORAN_API int KOVRSDK_Close_CB_Scan_DeviceList(void) {
    return guardedExport(0, [] { return closeCallback(g_CbScanDeviceListOpen); });
}

TELVORAN_API int KOVRSDK_Close_CB_Device_StateInfo(void) {
    return guardedExport(0, [] { return closeCallback(g_CbDeviceStateInfoOpen); });
}

TELVORAN_API int KOVRSDK_Close_CB_DevFwUpdate_StateInfo(void) {
    return guardedExport(0, [] { return closeCallback(g_CbDevFwUpdateStateInfoOpen); });
}

} // extern "C"
