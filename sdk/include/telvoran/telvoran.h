#ifndef TELVORAN_H
#define TELVORAN_H
/*
 * The plain-function interface of the Telvoran device SDK.
 *
 * Results: `bool` is a one-byte 1 (success) or 0 (failure); `int` results are
 * a 32-bit 1 or 0. Texts and device lists returned by the library belong to
 * the caller until handed back to KOVRSDK_Free_PeCHAR or
 * KOVRSDK_Free_DeviceList. Records passed to callbacks belong to the library
 * and live only during the call. Path arguments are NUL-terminated UTF-16.
 *
 * Threads: any thread may call any function, and the library lets one call
 * at a time through (a callback may call back in on its own thread), except
 * KOVRSDK_Check_IsFirmwareUpdating, which never waits. A process that ends
 * while an update runs waits for that update to finish first.
 */
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "telvoran/telvoran_export.h"

#ifdef __cplusplus
namespace VideoConsoleCore {
class PropertyManagerWin_Export;
}

extern "C" {
#endif

#ifdef __cplusplus
typedef char16_t KOVRSDK_WCHAR;
#else
typedef uint_least16_t KOVRSDK_WCHAR;
#endif

/* One device kept by a scan; every text is its own heap copy. */
typedef struct DeviceListEntry {
    char* deviceName;    /* bus-reported device description */
    char* serialNumber;  /* serial text */
    char* productIdText; /* USB product id, 4 hexadecimal digits */
    char* vendorIdText;  /* USB vendor id, 4 hexadecimal digits */
} DeviceListEntry;

/* Handed to the device-state callback. */
typedef struct DeviceStateInfo {
    char* usbFwText;
    char* mcuFwText;
    char* info;
    uint8_t usbType;
    uint8_t reserved;
    uint16_t videoWidth;
    uint16_t videoHeight;
    uint16_t videoFrameRate;
    char* detail;
} DeviceStateInfo;

/* Handed to the firmware-update-state callback. */
typedef struct DevFwUpdateStateInfo {
    char* usbFileText;
    char* mcuFileText;
    char* status;
    char* message;
    float percent;
    uint8_t reserved[4];
} DevFwUpdateStateInfo;

#ifdef __cplusplus
static_assert(sizeof(DeviceListEntry) == 32, "DeviceListEntry layout");
static_assert(offsetof(DeviceListEntry, deviceName) == 0, "DeviceListEntry layout");
static_assert(offsetof(DeviceListEntry, serialNumber) == 8, "DeviceListEntry layout");
static_assert(offsetof(DeviceListEntry, productIdText) == 16, "DeviceListEntry layout");
static_assert(offsetof(DeviceListEntry, vendorIdText) == 24, "DeviceListEntry layout");

static_assert(sizeof(DeviceStateInfo) == 40, "DeviceStateInfo layout");
static_assert(offsetof(DeviceStateInfo, usbFwText) == 0, "DeviceStateInfo layout");
static_assert(offsetof(DeviceStateInfo, mcuFwText) == 8, "DeviceStateInfo layout");
static_assert(offsetof(DeviceStateInfo, info) == 16, "DeviceStateInfo layout");
static_assert(offsetof(DeviceStateInfo, usbType) == 24, "DeviceStateInfo layout");
static_assert(offsetof(DeviceStateInfo, reserved) == 25, "DeviceStateInfo layout");
static_assert(offsetof(DeviceStateInfo, videoWidth) == 26, "DeviceStateInfo layout");
static_assert(offsetof(DeviceStateInfo, videoHeight) == 28, "DeviceStateInfo layout");
static_assert(offsetof(DeviceStateInfo, videoFrameRate) == 30, "DeviceStateInfo layout");
static_assert(offsetof(DeviceStateInfo, detail) == 32, "DeviceStateInfo layout");

static_assert(sizeof(DevFwUpdateStateInfo) == 40, "DevFwUpdateStateInfo layout");
static_assert(offsetof(DevFwUpdateStateInfo, usbFileText) == 0, "DevFwUpdateStateInfo layout");
static_assert(offsetof(DevFwUpdateStateInfo, mcuFileText) == 8, "DevFwUpdateStateInfo layout");
static_assert(offsetof(DevFwUpdateStateInfo, status) == 16, "DevFwUpdateStateInfo layout");
static_assert(offsetof(DevFwUpdateStateInfo, message) == 24, "DevFwUpdateStateInfo layout");
static_assert(offsetof(DevFwUpdateStateInfo, percent) == 32, "DevFwUpdateStateInfo layout");
static_assert(offsetof(DevFwUpdateStateInfo, reserved) == 36, "DevFwUpdateStateInfo layout");
static_assert(sizeof(bool) == 1, "one-byte boolean results");
static_assert(sizeof(int) == 4, "32-bit int results");
#endif

/* The list is a second copy, released by the library right after the call. */
typedef void (*ScanDeviceListCallback)(DeviceListEntry* list, uint16_t count);
typedef bool (*DeviceStateInfoCallback)(DeviceStateInfo* record);
typedef bool (*DevFwUpdateStateInfoCallback)(DevFwUpdateStateInfo* record);

/* Reads the settings file at settingsPath. One that cannot be read (missing,
 * a folder, a FIFO or device, not readable, over 1 MiB) is named on standard
 * error with the reason while console logging is on, and "setting.cfg" of the
 * working folder is read instead. Returns 1 on the first call, also without
 * settings or log file; a log file that cannot be created is reported on
 * standard error, with its path and the reason, whatever the console switch. */
TELVORAN_API bool KOVRSDK_Init(const KOVRSDK_WCHAR* settingsPath);
TELVORAN_API bool KOVRSDK_Free_PeCHAR(char** text);
TELVORAN_API bool KOVRSDK_Free_DeviceList(DeviceListEntry** list, uint16_t* count);
TELVORAN_API int KOVRSDK_Check_IsFirmwareUpdating(void);
TELVORAN_API bool KOVRSDK_Switch_Console_Logging_Mode(uint8_t on);

TELVORAN_API bool KOVRSDK_Scan_DeviceList(DeviceListEntry** list, uint16_t* count);
TELVORAN_API bool KOVRSDK_Select_Device(DeviceListEntry* entry);
TELVORAN_API uint8_t KOVRSDK_Get_Device_USBType(void);
TELVORAN_API bool KOVRSDK_Get_HDMI_Info(void);
TELVORAN_API bool KOVRSDK_Get_USB_APP_Info(void);
TELVORAN_API bool KOVRSDK_Get_MCU_Info(void);
TELVORAN_API char* KOVRSDK_Get_USB_FW_Ver(void);
TELVORAN_API char* KOVRSDK_Get_MCU_FW_Ver(void);
TELVORAN_API bool KOVRSDK_Set_USB_HexFile(const KOVRSDK_WCHAR* path);
TELVORAN_API bool KOVRSDK_Set_MCU_BinFile(const KOVRSDK_WCHAR* path);
TELVORAN_API char* KOVRSDK_Get_USB_HexFile_Ver(void);
TELVORAN_API char* KOVRSDK_Get_MCU_BinFile_Ver(void);
TELVORAN_API bool KOVRSDK_Start_USB_FwUpdate(void);
TELVORAN_API bool KOVRSDK_Start_MCU_FwUpdate(void);
TELVORAN_API bool KOVRSDK_Set_GPIO_LED(uint8_t value);
TELVORAN_API bool KOVRSDK_Set_Update_GPIO_LED_Lights(uint8_t phase, uint8_t value, uint16_t periodMs);
TELVORAN_API bool KOVRSDK_Check_Is_MCU_OnBoard(void);

/* Card controls. Get functions fill *value and return 0, touching nothing,
 * when it is null; every control returns 0 while a firmware update runs. */
TELVORAN_API bool KOVRSDK_Audio_Get_AUX_In_Mute(uint8_t* value);
TELVORAN_API bool KOVRSDK_Audio_Set_AUX_In_Mute(uint8_t value);
TELVORAN_API bool KOVRSDK_Audio_Get_HP_Out_Mute(uint8_t* value);
TELVORAN_API bool KOVRSDK_Audio_Set_HP_Out_Mute(uint8_t value);
TELVORAN_API bool KOVRSDK_Audio_Get_MIC_In_Mute(uint8_t* value);
TELVORAN_API bool KOVRSDK_Audio_Set_MIC_In_Mute(uint8_t value);
TELVORAN_API bool KOVRSDK_Audio_Get_AUX_In_Volume(uint8_t* value);
TELVORAN_API bool KOVRSDK_Audio_Set_AUX_In_Volume(uint8_t value);
TELVORAN_API bool KOVRSDK_Audio_Get_HP_Out_Volume(uint8_t* value);
TELVORAN_API bool KOVRSDK_Audio_Set_HP_Out_Volume(uint8_t value);
TELVORAN_API bool KOVRSDK_Audio_Get_MIC_In_Volume(uint8_t* value);
TELVORAN_API bool KOVRSDK_Audio_Set_MIC_In_Volume(uint8_t value);
TELVORAN_API bool KOVRSDK_Audio_Get_HDMI_SideTone_Mute(uint8_t* value);
TELVORAN_API bool KOVRSDK_Audio_Set_HDMI_SideTone_Mute(uint8_t value);
TELVORAN_API bool KOVRSDK_Audio_Get_HDMI_SideTone_Volume(uint8_t* value);
TELVORAN_API bool KOVRSDK_Audio_Set_HDMI_SideTone_Volume(uint8_t value);
TELVORAN_API bool KOVRSDK_Get_HDMI_Video_Locked(uint8_t* value);
TELVORAN_API bool KOVRSDK_Get_HP_Mic_PlugIn(uint8_t* value);
TELVORAN_API bool KOVRSDK_Get_Line_In_PlugIn(uint8_t* value);
TELVORAN_API bool KOVRSDK_Get_HDCP_Rx_Key(uint8_t* value);
TELVORAN_API bool KOVRSDK_Set_HDCP_Rx_Key(uint8_t value);
TELVORAN_API bool KOVRSDK_Save_Audio_HDCP_Parameters(void);
TELVORAN_API bool KOVRSDK_Check_Is_AudioIC_OnBoard(void);
TELVORAN_API bool KOVRSDK_Enter_Boot_Mode(void);
TELVORAN_API uint8_t KOVRSDK_Check_Is_Boot_Mode(void);

TELVORAN_API int KOVRSDK_Open_CB_Scan_DeviceList(ScanDeviceListCallback callback);
TELVORAN_API int KOVRSDK_Open_CB_Device_StateInfo(DeviceStateInfoCallback callback);
TELVORAN_API int KOVRSDK_Open_CB_DevFwUpdate_StateInfo(DevFwUpdateStateInfoCallback callback);
TELVORAN_API int KOVRSDK_Close_CB_Scan_DeviceList(void);
TELVORAN_API int KOVRSDK_Close_CB_Device_StateInfo(void);
TELVORAN_API int KOVRSDK_Close_CB_DevFwUpdate_StateInfo(void);

/* Always null: the property manager is not offered. */
#ifdef __cplusplus
TELVORAN_API VideoConsoleCore::PropertyManagerWin_Export* GetPropertyManagerWin_Export(void);
#else
TELVORAN_API void* GetPropertyManagerWin_Export(void);
#endif

#ifdef __cplusplus
}
#endif

#endif
