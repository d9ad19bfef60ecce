// Exports of discovery and of the port-speed query.
#include "core/export_guard.h"
#include "core/video_console_core.h"

using telvoran::guardedExport;
using VideoConsoleCore::g_VideoConsoleCore;

extern "C" {

// Forwards the scan to the global core object; each export here passes its call through
// guardedExport together with a value of its own return type.
TELVORAN_API bool KOVRSDK_Scan_DeviceList(DeviceListEntry** list, uint16_t* count) {
    return guardedExport(false, [&] { return g_VideoConsoleCore.scanDeviceList(list, count); });
}

TELVORAN_API uint8_t KOVRSDK_Get_Device_USBType(void) {
    return guardedExport(uint8_t{0}, [&] { return g_VideoConsoleCore.Get_Device_USBType(); });
}

} // extern "C"

extern "C" {

// The core's information getters return 1 on success; any other value, 0 included, becomes false
// here.
TELVORAN_API bool KOVRSDK_Get_HDMI_Info(void) {
    return guardedExport(false, [&] { return g_VideoConsoleCore.getHdmiInfo() == 1; });
}

TELVORAN_API bool KOVRSDK_Get_USB_APP_Info(void) {
    return guardedExport(false, [&] { return g_VideoConsoleCore.getUsbAppInfo() == 1; });
}

} // extern "C"

extern "C" {

// Selection has to succeed before the information exports, as each of their core methods checks
// for a selected device first.
TELVORAN_API bool KOVRSDK_Select_Device(DeviceListEntry* entry) {
    return guardedExport(false, [&] { return g_VideoConsoleCore.selectDevice(entry); });
}

} // extern "C"

extern "C" {

TELVORAN_API bool KOVRSDK_Get_MCU_Info(void) {
    return guardedExport(false, [&] { return g_VideoConsoleCore.getMcuInfo() == 1; });
}

} // extern "C"
