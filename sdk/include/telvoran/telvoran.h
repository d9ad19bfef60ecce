#ifndef TELVORAN_H
#define TELVORAN_H
/*
 * The plain-function interface of the Telvoran device SDK.
 *
 * Order of calls: KOVRSDK_Init once, KOVRSDK_Scan_DeviceList, then
 * KOVRSDK_Select_Device with one entry of the list; every query, control
 * and update works on the selected card. A call made before the call it
 * needs fails (0, or an empty text) and writes one line saying which call
 * comes first to standard error, e.g. "Please Select Device First!   ->
 * KOVRSDK_Select_Device()". There is no de-initialisation: the library
 * lives as long as the process, and a process that ends while an update
 * runs waits for that update to finish first.
 *
 * An update in short: open the update-state callback, select the card,
 * KOVRSDK_Set_MCU_BinFile (the image is checked against the card),
 * KOVRSDK_Start_MCU_FwUpdate (returns at once; the update runs on the
 * library's own thread), then poll KOVRSDK_Check_IsFirmwareUpdating until
 * it returns 0. The callback gets the progress and, last, a record whose
 * status is "UpdateCompleted" or "UpdateFailed".
 *
 * Results: `bool` is a one-byte 1 (success) or 0 (failure); `int` results are
 * a 32-bit 1 or 0 unless a function says otherwise. Texts and device lists
 * returned by the library belong to the caller until handed back to
 * KOVRSDK_Free_PeCHAR or KOVRSDK_Free_DeviceList, never to free(). Records
 * passed to callbacks belong to the library and live only during the call.
 * Path arguments are NUL-terminated UTF-16 and must not be null; a relative
 * path is taken from the process's working folder.
 *
 * Messages: the library writes what it does and why a call failed to
 * standard error (see KOVRSDK_Switch_Console_Logging_Mode), from its update
 * thread too while an update runs, and, as "setting.cfg" says, to its own
 * log file; two calls of the class interface (tool_core.h) write a line to
 * standard output, flushed at once. No write of the library's (these lines,
 * its log, the log copies, any other file it writes) raises SIGPIPE or
 * SIGXFSZ in the caller's process, on the caller's threads or its own,
 * whatever the caller made of those signals: a write to a pipe nobody reads
 * any more, or past the file-size limit, fails and its line is lost (a lost
 * log line is said once on standard error, and later lines are still
 * tried). The caller's signal mask and the signals pending for it stay as
 * they were. No function throws.
 *
 * Threads: any thread may call any function, and the library lets one call
 * at a time through (a callback may call back in on its own thread), except
 * KOVRSDK_Check_IsFirmwareUpdating, which never waits. A callback may start
 * an update from inside any record: either the call that sent the record has
 * done all its work with the card by then, and the update runs to its end,
 * or the start is refused (0) as KOVRSDK_Start_*_FwUpdate say.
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

/* One supported card found by a scan; every text is its own heap copy,
 * released with the list by KOVRSDK_Free_DeviceList. */
typedef struct DeviceListEntry {
    char* deviceName;    /* bus-reported device description */
    char* serialNumber;  /* serial text */
    char* productIdText; /* USB product id, 4 hexadecimal digits ("2700") */
    char* vendorIdText;  /* USB vendor id, 4 hexadecimal digits ("ABCD") */
} DeviceListEntry;

/* Handed to the device-state callback, on the caller's thread, during the
 * call that reports it. Each report sets only its own fields (named at the
 * functions below); the others are null or 0. */
typedef struct DeviceStateInfo {
    char* usbFwText; /* KOVRSDK_Get_USB_FW_Ver's text */
    char* mcuFwText; /* KOVRSDK_Get_MCU_FW_Ver's text */
    char* info;      /* one line of information, "[HDMI_info] ..." and the like */
    uint8_t usbType; /* KOVRSDK_Get_Device_USBType's result */
    uint8_t reserved;
    uint16_t videoWidth;     /* these four: KOVRSDK_Get_USB_APP_Info */
    uint16_t videoHeight;
    uint16_t videoFrameRate;
    char* detail;            /* colour format: "NV12", "YUYV", "P010", "RGB32" */
} DeviceStateInfo;

/* Handed to the firmware-update-state callback. A record sets some fields
 * only; the others are null or 0:
 *  - from KOVRSDK_Set_*File and KOVRSDK_Get_*File_Ver: usbFileText or
 *    mcuFileText, the image's version when accepted, else the reason;
 *  - from KOVRSDK_Start_*_FwUpdate: status "Updating initialization",
 *    and from one that refuses, status "UpdateFailed" with a null message
 *    (see there which refusals send it);
 *  - while the update writes, then while it checks what it wrote: status
 *    "Updating", message "MCU firmware is updating.." then "MCU firmware is
 *    verifying.." (USB for a bridge update), percent the share of that
 *    phase done so far, sent each time it has grown by more than one point:
 *    the first record of a phase carries a little over 1 (more for a small
 *    image), and the last may stay below 100;
 *  - a step that failed: message alone ("MCU Error:Erase Fail!" and the
 *    like);
 *  - last, from the update thread: status "UpdateCompleted" with percent
 *    100, or "UpdateFailed" with percent 0, and the result in message, never
 *    null there. An "UpdateFailed" whose message is null comes from a start
 *    that returned 0: nothing was written. */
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

/* The callbacks, registered with KOVRSDK_Open_CB_*. Whatever they return is
 * ignored, and an exception a C++ callback throws is dropped. Copy what
 * you keep: the record and its texts are released when the callback
 * returns. */

/* Called by KOVRSDK_Scan_DeviceList on the caller's thread with a second
 * copy of the list it returns (null and 0 when no card was found), released
 * by the library right after the call. */
typedef void (*ScanDeviceListCallback)(DeviceListEntry* list, uint16_t count);
/* Called on the caller's thread by the calls that say they report it. */
typedef bool (*DeviceStateInfoCallback)(DeviceStateInfo* record);
/* Called on the caller's thread while an image is set or its version read
 * and when an update starts; on the library's update thread for progress,
 * failed steps and the result. On that thread it must not use the card
 * through the library (such calls are refused while an update runs). Every
 * record of an update, from its start's "Updating initialization" to the
 * result, comes while the update runs. */
typedef bool (*DevFwUpdateStateInfoCallback)(DevFwUpdateStateInfo* record);

/* Starts the library with its settings file: the path of "setting.cfg"
 * itself, not of its folder. A null path, or one that is not UTF-16, starts
 * nothing: 0, and one line on standard error naming the fault while console
 * logging is on. The file lists the supported cards
 * (DevIDNum, DevDrvID0, ...) and where the log goes. A path that cannot be
 * read (missing, a folder, a FIFO or device, not readable, over 1 MiB) is
 * passed over for "setting.cfg" of the working folder, with a line on
 * standard error while console logging is on: the path, the reason, and
 * that the working folder's file is read instead, or, when that cannot be
 * read either, its reason and that the defaults apply. An empty path names
 * "setting.cfg" of the working folder itself: when that cannot be read, the
 * line names it, with the reason and that the defaults apply. The defaults
 * are no settings at all: no card is supported, so no scan finds one. 1 when
 * started, also without settings or log file (a log file that cannot be
 * created is reported on standard error with its path and the reason,
 * whatever the console switch); 0 for a second call ("Already
 * initialized!"), which changes nothing. */
TELVORAN_API bool KOVRSDK_Init(const KOVRSDK_WCHAR* settingsPath);
/* Releases a text the library returned and sets *text to null. Always 1. */
TELVORAN_API bool KOVRSDK_Free_PeCHAR(char** text);
/* Releases a list KOVRSDK_Scan_DeviceList returned; *list becomes null and
 * *count 0. Always 1. */
TELVORAN_API bool KOVRSDK_Free_DeviceList(DeviceListEntry** list, uint16_t* count);
/* 1 while a firmware update runs, from before KOVRSDK_Start_*_FwUpdate
 * sends "Updating initialization" until the update thread ends, a pause after
 * its last record (the result): 200 ms or more after a microcontroller
 * update, about 50 ms after a bridge update; then 0. Until then a start is
 * refused, also one made from inside that last record: a caller that starts
 * the next update waits for 0 first. Never waits for another call, so it may
 * be polled from any thread. */
TELVORAN_API int KOVRSDK_Check_IsFirmwareUpdating(void);
/* Turns the library's lines on standard error on (on != 0, the start) or
 * off. The log file is not affected. Always 1. */
TELVORAN_API bool KOVRSDK_Switch_Console_Logging_Mode(uint8_t on);

/* Lists the plugged-in cards whose vendor and product ids the settings
 * list. Needs KOVRSDK_Init. On success *list is a new list of *count
 * entries (null and 0 when none is found; release it either way with
 * KOVRSDK_Free_DeviceList), and the scan callback gets its own copy first.
 * 0 when the devices could not be listed. */
TELVORAN_API bool KOVRSDK_Scan_DeviceList(DeviceListEntry** list, uint16_t* count);
/* Selects the card one scan entry names: opens it, identifies it and reads
 * its versions (quietly, without reports). Needs a scan; refused while an
 * update runs. The selection stays until the next one and forgets the
 * images accepted before it. 1 when the card answered; 0 when it is gone or
 * does not answer. */
TELVORAN_API bool KOVRSDK_Select_Device(DeviceListEntry* entry);
/* The selected card's USB port: 3 SuperSpeed (USB 3), 2 a slower port,
 * 0 not found or refused. Reports usbType. Needs a selection. */
TELVORAN_API uint8_t KOVRSDK_Get_Device_USBType(void);
/* Reads the card's HDMI input information and reports it as info
 * "[HDMI_info] " followed by its bytes in hexadecimal. Needs a selection;
 * 0 when the card does not answer. */
TELVORAN_API bool KOVRSDK_Get_HDMI_Info(void);
/* Reads the USB stream the card sends and reports info
 * "[APP_info] Resolution=<w>x<h> FrameRate=<n> ColorFormat=<name>" with
 * videoWidth, videoHeight, videoFrameRate and detail. Needs a selection;
 * 0 when the card does not answer or its firmware is too old for it
 * (reported as "[APP_info] ERROR: Firmware version too low"). */
TELVORAN_API bool KOVRSDK_Get_USB_APP_Info(void);
/* Reads the microcontroller's information registers and reports them as
 * info "[MCU_Info] <register>=<value> ..." ("[MCU_Info] ERROR: No MCU
 * detected" without one). Needs a selection; refused while an update runs. */
TELVORAN_API bool KOVRSDK_Get_MCU_Info(void);
/* The card's USB bridge firmware version as the card stores it; an empty
 * text when it could not be read. Reports usbFwText. Needs a selection;
 * refused while an update runs. Release it with KOVRSDK_Free_PeCHAR. */
TELVORAN_API char* KOVRSDK_Get_USB_FW_Ver(void);
/* The card's microcontroller firmware version, 15 lower-case characters
 * "tt.vv.cc.rrrrrr" (device type, version, audio codec, build), e.g.
 * "0e.06.80.0202ff"; an empty text when it could not be read. Reports
 * mcuFwText. Needs a selection; refused while an update runs. Release it
 * with KOVRSDK_Free_PeCHAR. */
TELVORAN_API char* KOVRSDK_Get_MCU_FW_Ver(void);
/* Loads a USB bridge image and checks it against the selected card. The
 * image is a byte-for-byte copy of the bridge's serial flash from address
 * 0, not a text format, whatever its name (".hex" by custom): byte n of the
 * file is flash address n. The library reads in it:
 *  - 0x4F0000: the version text, up to 16 ASCII characters, ended early
 *    by a zero byte;
 *  - 0x520000: a USB device descriptor; its idVendor (0x520008) and
 *    idProduct (0x52000A), little-endian, must be the selected card's;
 *  - 0x18000C and 0x180010: the Firmware Area header, Header_len and
 *    Boot_Size (big-endian). Without the "USB_Burn_Area" setting, or with
 *    a value other than 1 to 4, the update writes the whole image from
 *    address 0. With 1 to 4 it writes Header_len + Boot_Size bytes from
 *    0x180000, rounded up to whole sectors, then with 3 and 4 the Private
 *    Area (0x4F0000 to 0x500000) and with 2 and 4 the Customized Area
 *    (0x500000 to 0x800000); its start refuses a header whose sum is 0 or
 *    runs past the Firmware Area or the image, and an image that ends
 *    before an area the setting names.
 * An image fits the card when it is at least 0x52000C bytes (so that it
 * reaches the product id) and no larger than the card's flash, its ids are
 * the card's, and its version passes the "FW_Overwrite" setting: 1 or 2
 * compare no version, 0 takes a version not below the card's, and without
 * the setting (or with another value) every image is refused as lower;
 * 99 takes any file without a check. Anything else is refused with
 * "Selected USB firmware file does not match the current device !" (size
 * or ids) or "The selected file version is lower than your current
 * version.". The build installs one image per simulated model in
 * share/telvoran/bridge-images under the prefix; each ends at 0x530000,
 * inside the Customized Area, so "USB_Burn_Area" 2 and 4 refuse it at the
 * start. Reports usbFileText: the image's version when accepted, else the
 * reason. 1 when accepted; the next KOVRSDK_Start_USB_FwUpdate writes it.
 * Needs a selection; refused while an update runs. */
TELVORAN_API bool KOVRSDK_Set_USB_HexFile(const KOVRSDK_WCHAR* path);
/* Loads a microcontroller image (".bin") and checks it against the selected
 * card: its size, device type, audio codec and, as "FW_Overwrite" says, its
 * version. Reports mcuFileText: the version ("0e.07.80") when accepted,
 * else the reason, e.g. "The selected file version is lower than your
 * current version.". A path that names no file is refused with a line on
 * standard error and in the log, without a record. 1 when accepted; the next
 * KOVRSDK_Start_MCU_FwUpdate writes it. Needs a selection; refused while an
 * update runs. */
TELVORAN_API bool KOVRSDK_Set_MCU_BinFile(const KOVRSDK_WCHAR* path);
/* The accepted images' versions, also reported as usbFileText or
 * mcuFileText ("No valid Hex file has been set!" / "No valid Bin file has
 * been set!" when none waits); an empty text when none waits. Need a
 * selection; refused while an update runs. */
TELVORAN_API char* KOVRSDK_Get_USB_HexFile_Ver(void);
TELVORAN_API char* KOVRSDK_Get_MCU_BinFile_Ver(void);
/* Start writing the accepted image, USB bridge or microcontroller, and
 * return at once: 1 when the update thread started (the state record
 * "Updating initialization" has been delivered by then), 0 when nothing
 * started. A refusal's records, too, have been delivered before the start
 * returns 0:
 *  - none when no image of its kind waits ("Please select the burn file
 *    !"), an update of the other kind runs while one waits ("You are
 *    already updating!"), the call comes from inside one of the library's
 *    flash calls ("A flash call is running on this thread; this call is
 *    refused."), or a microcontroller image file changed since it was
 *    accepted;
 *  - "UpdateFailed" alone, with a null message, when a bridge image file
 *    changed since it was accepted ("Please select the burn file !");
 *  - "Updating initialization" and then "UpdateFailed", with a null
 *    message, when the bridge update cannot write the image whole, with a
 *    line on standard error that says why: no flash chip was identified
 *    ("Please execute Get ID function !") or its sector size is not known;
 *    the image is empty, larger than the flash or ends before the Firmware
 *    Area header; or, with "USB_Burn_Area" 1 to 4, the image's Firmware
 *    Area header or its end refuses it (see KOVRSDK_Set_USB_HexFile). Such
 *    an image can have been accepted: that check reads no area setting,
 *    and under "FW_Overwrite" 99 checks nothing.
 * A refused start keeps the image accepted. Each accepted image is started
 * once: a start uses it up, so a second start of the same kind, also while
 * its update runs, gets "Please select the burn file !". From inside a
 * record of an update, "Updating initialization" to the result, a start is
 * refused too: "You are already updating!", or "Please select the burn file
 * !" when no image of its kind waits; from inside the records of an HDCP
 * switch written to the bridge flash (KOVRSDK_Set_HDCP_Rx_Key), as a flash
 * call's. From inside any other record a start goes ahead: an
 * "UpdateFailed" with a null message, for one, comes once nothing of the
 * refused start runs any more. The outcome
 * arrives through the update-state callback; poll
 * KOVRSDK_Check_IsFirmwareUpdating for the end. A microcontroller update
 * takes about half a minute; after it the card must be
 * unplugged and plugged in again to run the new firmware. */
TELVORAN_API bool KOVRSDK_Start_USB_FwUpdate(void);
TELVORAN_API bool KOVRSDK_Start_MCU_FwUpdate(void);
/* Sets the update light of the cards that have one GPIO LED: value 0x80 to
 * 0x83. 0 for another value (a line "input Set_GPIO_LED value is wrong!"
 * on standard error, no record) or another card (reported as info
 * "[Set_GPIO_LED] Not valid device"). Needs a selection. */
TELVORAN_API bool KOVRSDK_Set_GPIO_LED(uint8_t value);
/* Chooses how that LED shows an update phase (0 running, 1 passed,
 * 2 failed): value 0x80 to 0x83, blinking every periodMs (0 steady, else
 * kept within 100 to 3200 ms). 0 for a value, phase or card it does not
 * fit (reported as info). Needs a selection. */
TELVORAN_API bool KOVRSDK_Set_Update_GPIO_LED_Lights(uint8_t phase, uint8_t value, uint16_t periodMs);
/* Whether the card's microcontroller answers; reports the outcome as info.
 * Needs a selection. */
TELVORAN_API bool KOVRSDK_Check_Is_MCU_OnBoard(void);

/* Card controls, through the microcontroller's registers. Call them after a
 * successful KOVRSDK_Select_Device: the audio, plug-in and video-lock
 * functions check for none and simply fail without a card. Get functions
 * fill *value and return 1 when it was read; a read that failed (no card,
 * or it did not answer) writes 0 into *value and returns 0. They return 0
 * touching nothing when it is null, while an update runs, before the HDCP
 * function's guards pass, and for the video lock when no microcontroller
 * answers. Set functions return 1 when the card took the value. The HDCP
 * functions may also return 0 after the switch itself was read or written
 * (see there). Every control returns 0 while a firmware update runs. Values
 * pass to and from the card unchanged: the library checks no range. The
 * HDMI side-tone functions reach the AUX-in registers. */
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
/* Whether the card has locked onto the HDMI input's video, and whether a
 * headphone or microphone, or a line-in cable, is plugged in, as the card
 * reports them. */
TELVORAN_API bool KOVRSDK_Get_HDMI_Video_Locked(uint8_t* value);
TELVORAN_API bool KOVRSDK_Get_HP_Mic_PlugIn(uint8_t* value);
TELVORAN_API bool KOVRSDK_Get_Line_In_PlugIn(uint8_t* value);
/* The HDCP receiver switch, 1 on; a card without a microcontroller keeps it
 * in its USB bridge's flash, and Set reports that write's progress to the
 * update-state callback as a bridge update's write does (status
 * "Updating", message "USB firmware is updating.."). On a card with one,
 * each call first writes 1 to the register beside the switch's, then reads
 * or writes the switch whatever that write gave, and returns 1 only when
 * both went through: when the first write alone failed, Get returns 0 with
 * the card's value in *value, and Set returns 0 although the card took the
 * value. Need a selection; refused while an update runs. */
TELVORAN_API bool KOVRSDK_Get_HDCP_Rx_Key(uint8_t* value);
TELVORAN_API bool KOVRSDK_Set_HDCP_Rx_Key(uint8_t value);
/* Has the card keep its audio and HDCP settings across power-off; 1 when it
 * said it did. Needs a selection; refused while an update runs. */
TELVORAN_API bool KOVRSDK_Save_Audio_HDCP_Parameters(void);
/* Whether the card's audio codec answers; reports info "[Check_Audio] ...".
 * Needs a selection. */
TELVORAN_API bool KOVRSDK_Check_Is_AudioIC_OnBoard(void);
/* Restarts the microcontroller in its boot loader, the mode its firmware is
 * written in; reports info when it fails. An update enters it by itself.
 * Needs a selection. */
TELVORAN_API bool KOVRSDK_Enter_Boot_Mode(void);
/* 1 when the microcontroller's boot loader runs, 0 when its application
 * runs or it does not answer; another value is its work-mode register as
 * read. Always 1 for a card that answers when the "Check_boot_mode"
 * setting is other than 1. Needs a selection. */
TELVORAN_API uint8_t KOVRSDK_Check_Is_Boot_Mode(void);

/* Register a callback (null registers none): 1, or 0 when one is open
 * already, which then stays. Open them before the calls that report, e.g.
 * right after or before KOVRSDK_Init. */
TELVORAN_API int KOVRSDK_Open_CB_Scan_DeviceList(ScanDeviceListCallback callback);
TELVORAN_API int KOVRSDK_Open_CB_Device_StateInfo(DeviceStateInfoCallback callback);
TELVORAN_API int KOVRSDK_Open_CB_DevFwUpdate_StateInfo(DevFwUpdateStateInfoCallback callback);
/* 1, or 0 when not open. Closing only lets a later open replace the
 * callback: the library goes on calling the one it has. To stop the calls,
 * close and then open with null. */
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
