#pragma once
// The core object: one object holds all device state of the library. Every
// exported function forwards to one of its methods. Each concern keeps its
// methods in its own folder (config/, log/, hid/, ...); this header only
// gathers the state.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <spdlog/fwd.h>
#include <spdlog/common.h>

#include "config/settings.h"
#include "controls/led_parameters.h"
#include "firmware/image_digest.h"
#include "hid/hid_api_call.h"
#include "hid/hid_command_table.h"
#include "hid/hid_device_record.h"
#include "platform/clock.h"
#include "telvoran/telvoran.h"
#include "update/update_light_settings.h"

namespace VideoConsoleCore {

// Values of m_updateState.
enum UpdateState : uint32_t {
    kNoSelectionYet = 0,
    kIdle = 2,
    kUpdating = 3,
};

// How a wait for the microcontroller's I2C bridge ended.
enum class McuBridgeStatus {
    Idle,        // the status register read 0: the transfer is done
    ReadFailed,  // a status read failed
    Busy,        // still busy after the last allowed read
};

// Fields a device-state report carries; unset texts stay null.
struct DeviceStateReport {
    std::optional<std::string> usbFwText;
    std::optional<std::string> mcuFwText;
    std::optional<std::string> info;
    uint8_t usbType = 0;
    uint16_t videoWidth = 0;
    uint16_t videoHeight = 0;
    uint16_t videoFrameRate = 0;
    std::optional<std::string> detail;
};

// The versions of the folder's first bridge and microcontroller images;
// nothing for a kind the folder holds none of.
struct FolderImageVersions {
    std::optional<std::string> usb;
    std::optional<std::string> mcu;
};

// Fields a firmware-update-state report carries; unset texts stay null.
struct FwUpdateStateReport {
    std::optional<std::string> usbFileText;
    std::optional<std::string> mcuFileText;
    std::optional<std::string> status;
    std::optional<std::string> message;
    float percent = 0.0f;
};

class VideoConsoleCoreImp {
public:
    VideoConsoleCoreImp();
    virtual ~VideoConsoleCoreImp();
    VideoConsoleCoreImp(const VideoConsoleCoreImp&) = delete;
    VideoConsoleCoreImp& operator=(const VideoConsoleCoreImp&) = delete;

    static VideoConsoleCoreImp* getInstance();

    // --- start-up and small methods (core/) ---
    bool Init(std::filesystem::path settingsPath);
    bool Check_IsFirmwareUpdating() const;
    bool Switch_Console_Logging_Mode(uint8_t on);
    bool Free_PeCHAR(char** text);
    bool Free_DeviceList(DeviceListEntry** list, uint16_t* count);
    bool Open_CB_Scan_DeviceList(ScanDeviceListCallback callback);
    bool Open_CB_Device_StateInfo(DeviceStateInfoCallback callback);
    bool Open_CB_DevFwUpdate_StateInfo(DevFwUpdateStateInfoCallback callback);

    // --- guards (core/guards.cpp): each writes its text when it fails ---
    bool guardInitialized();
    bool guardScanned();
    bool guardSelected();
    bool guardNotUpdating(std::string_view refusalText);
    // Refuses a call that would open a flash window from inside a call that
    // holds one on the same thread (from one of its callbacks).
    bool guardNoFlashCallHere();

    // --- callback reports (core/callback_report.cpp) ---
    // Inside an exported call the record waits until the call is done (see
    // core/records_after_call.h).
    void reportDeviceState(const DeviceStateReport& report);
    void reportFwUpdateState(const FwUpdateStateReport& report);
    // The same for a progress record of an update phase: an exception of
    // the standard family that leaves the callback reaches the caller, which
    // reports it and goes on; any other is dropped.
    void reportFwUpdateProgress(const FwUpdateStateReport& report);

    // --- settings (config/) ---
    void loadSettingFile();
    std::string_view setting(std::string_view key) const;
    void applyUsbBurnArea();

    // --- logging (log/) ---
    void setupLocalLogging();
    // Says on the debugger output that there is no file log, and why.
    void logFileFailed(std::string_view pathAndReason);
    bool logText(std::string_view line);
    bool logWideText(std::u16string_view line);
    // Debugger output, while console logging is on.
    void debugOut(std::string_view message) const;
    // File log, while it is on; `message` carries no trailing line feed.
    void fileLog(std::string_view message, spdlog::level::level_enum level = spdlog::level::info) const;
    // Both: `line` to the file log, `line` + "\n" to the debugger output.
    void emitBoth(std::string_view line) const;

    // --- HID transfer primitives (hid/). Each holds m_deviceLock for its
    // whole exchange and fails at once, sending nothing, before a device is
    // set up or when the request does not fit the card's reports. ---
    // Frames one report of `row`: false when the device lacks the report
    // or a buffer is too short for it.
    bool prepareHidPacket(HidReportPacket& packet, const HidCommandSpec& row, std::span<uint8_t> buffer);
    // Mode 2 writes `count` bytes of `data`; mode 3 writes them and reads
    // `readCount` bytes. The answer lands in `data` from byte 0: one byte for
    // a write, readCount + 1 for a read. `data` holds max(count, readCount + 1).
    bool AccessIicData(uint32_t mode, uint8_t address, uint8_t count, uint8_t* data, uint8_t readCount);
    bool flashAccess(uint32_t operation, uint8_t mode, uint32_t address, uint32_t length, uint8_t* buffer);
    bool gpioAccess(uint32_t operation, uint8_t pin, uint8_t* value);
    bool memoryWordAccess(uint32_t mode, uint32_t address, uint32_t* value);

    // Report exchanges; the caller holds m_deviceLock.
    bool sendOutputReport(const HidCommandSpec& row, std::span<uint8_t> buffer);
    // The row's answer: the record's input report as the read left it, as
    // long as the report; empty when the read failed.
    std::span<const uint8_t> readInputReport(const HidCommandSpec& row);
    // The length (report count + 1) of a value capability; 0 when the
    // device has no such capability.
    uint32_t hidReportLength(uint32_t direction, uint32_t capsIndex) const;
    bool hidDeviceReady() const;

    // Makes `record` the selected HID interface, releasing the one before.
    void adoptHidDevice(HidDeviceRecord&& record);
    // Sizes the flash data, command and I2C buffers from output value
    // capabilities 0, 1 and 2 (report count + 1 each). False, touching
    // nothing, when the device has fewer than three.
    bool setupReportBuffers();

    // --- serial flash identification (flash/) ---
    // Reads the chip index the bridge reports and takes the part's geometry;
    // false when no card was found or the index could not be read.
    bool getFlashId();
    // Forgets the chip identified last (a new card is being selected).
    void resetFlashIdentification();

    // --- flash burst transfer (flash/). The caller has opened the flash
    // window for the same range. Moves `length` bytes one report at a time
    // between the window and data[offset...] (or the open firmware file) in
    // one of the burst modes; returns the bytes not moved and sets `*done`
    // (when given) to the bytes moved. Holds m_deviceLock for each chunk
    // only; call it without holding the lock, since writes and
    // verifications report progress to the caller's callback. ---
    uint32_t burstFlashAccess(uint32_t mode, uint32_t length, std::span<uint8_t> data, uint32_t offset,
                              uint32_t* done);
    // A write from data[0...] like burstFlashAccess's that is no part of the
    // update's progress: no records, no start line.
    uint32_t burstFlashWriteQuietly(uint32_t length, std::span<uint8_t> data, uint32_t* done);
    // One blink of the update light between two chunks of a bridge flash
    // update.
    void burstBlinkStep();

    // --- the firmware file slot (flash/): one file at m_fwFilePath ---
    // Mode 0 opens for writing (created or emptied); any other mode opens an
    // existing regular file for reading. 0, or the failure as an HRESULT.
    // A file already open is kept and 0 returned.
    int32_t openFirmwareFile(uint32_t mode);
    uint32_t readFileData(std::span<uint8_t> buffer);
    uint32_t writeFileData(std::span<const uint8_t> data);
    // Drops the loaded image and closes the file; always 0.
    int closeFirmwareFile();
    void reportFileError(int error);
    // Loads the file at m_fwFilePath whole into g_FileString (followed by a
    // zero byte), g_dwRead its length, leaving the file open. False, with no
    // image and no file open, for a file that is missing, unreadable, not
    // read whole or larger than `maxSize`.
    bool loadFirmwareFile(uint64_t maxSize);

    // Stops the library's own threads and waits for them (teardown).
    void stopThreads();

    // --- discovery (card/device_scan.cpp) and port speed
    // (card/usb_port_speed.cpp) ---
    bool scanDeviceList(DeviceListEntry** list, uint16_t* count);
    uint8_t Get_Device_USBType();
    uint8_t queryUsbPortSpeed();

    // --- selection (card/device_selection.cpp, card/device_types.cpp) ---
    bool selectDevice(const DeviceListEntry* entry);
    uint8_t lookupDeviceType() const;
    uint8_t readMcuDeviceType();
    uint8_t checkBootModeRegister();
    int32_t ReadEx();
    void resetDeviceInfo();
    // Whether the selected interface's reports are long enough for the
    // transfer primitives.
    bool reportsUsable() const;
    void logPortModeNotice();

    // --- firmware images and file selection (firmware/) ---
    // Mode 0: a USB bridge image; mode 1: a microcontroller image.
    bool setFirmwareFile(uint32_t mode, std::u16string_view path);
    std::string getFirmwareFileVersion(uint32_t mode);
    bool checkUsbImageVidPid(std::span<const uint8_t> image);
    // The same comparison without its log line.
    bool usbImageIdsMatchSelection(std::span<const uint8_t> image);
    // Whether the image in the file slot is the one accepted last for
    // `mode`: the same digest, and it still passes every acceptance rule.
    bool loadedImageStillAccepted(uint32_t mode);
    uint32_t checkMcuImageVersion(std::string_view fileVersion);
    bool compareMcuFwVersion(std::string_view card, std::string_view file);
    bool compareUsbFwVersion(std::string_view card, std::string_view file);
    // Loads the first "*.hex" and the first "*.bin" of the current folder
    // without any check, for the class interface (firmware/folder_load.cpp):
    // their versions. The images accepted for an update stay as they were.
    FolderImageVersions loadFirmwareFilesFromFolder();
    using ImageVersionReader = std::string (*)(std::span<const uint8_t> image);
    // Loads the first file of the current folder with `extension` (any
    // case) into the file slot, naming it in `pathField`; its version text,
    // or nothing when there is none or it cannot be loaded.
    std::optional<std::string> loadFirstFirmwareFile(std::string_view extension, std::filesystem::path& pathField,
                                                     ImageVersionReader versionText);

    // --- diagnostics (diag/) ---
    // Copies the log into m_diagnosticFolder or the log folder; false when
    // the file log is off or nothing could be copied.
    bool Dump_Log();
    // Copies the log into Diagnostic/tmp under a name of the card model and
    // `email`; an e-mail text that cannot be a file name writes nothing.
    void collectDiagnosticInfo(std::string_view email);

    // --- information queries (card/information_queries.cpp) ---
    uint8_t getHdmiInfo();
    uint8_t getUsbAppInfo();
    uint8_t getMcuInfo();
    // The EDID part of the microcontroller information text; empty when a
    // step of the read failed.
    std::string readSplitterEdidText();

    // --- update lights (update/) ---
    // MCU register 0xC8 := value; true when the write went through.
    bool Write_GPIO_LED_Register(uint8_t value);
    bool Set_GPIO_LED(uint8_t value);
    bool Set_Update_GPIO_LED_Lights(uint8_t phase, uint8_t value, uint16_t periodMs);
    UpdateLightSetting updateLight(UpdateLightPhase phase) const;
    // The light settings of the selected card's type (selection calls it
    // once the type is known); other types keep what they had.
    void applyUpdateLightDefaults();
    // Clears m_steadyLightWritten and wakes a result thread that waits on
    // its steady light, so a new setting shows at once.
    void markSteadyLightUnwritten();

    // The blink rule. The steps without a value use the updating phase's
    // setting and do nothing on cards without a GPIO LED.
    // Writes 0x83 on odd counts, `evenValue` on even ones; counts one step.
    void blinkToggleStep(uint8_t evenValue);
    void blinkToggleStep();
    // Steady phase: the value every time; blinking phase: a toggle step.
    void blinkStep();
    // Writes `value` only while no steady light was written; true when it did.
    bool guardedSteadyLightWrite(uint8_t value);
    // Steady phase: the guarded steady write. Blinking phase: a toggle step
    // when more than `gateMs` passed since the last timed toggle.
    void timedBlinkStep(uint32_t gateMs);
    // The next timed step waits a whole gate from now.
    void restartBlinkGate();

    // Result lights on a GPIO-LED card: stops any earlier result thread and
    // starts the one for the outcome. False (nothing started) on other cards
    // or when no thread could be made.
    bool startResultLightsThread(bool updatePassed);
    // Stops the result thread at once and waits for it. Not to be called
    // with m_deviceLock held: the thread may be waiting for it.
    void stopResultLightsThread();
    static void UpdatePass_Lights_Thread(VideoConsoleCoreImp* core);
    static void UpdateFail_Lights_Thread(VideoConsoleCoreImp* core);

    // Colour LEDs: shows a phase (0 to 2; other phases do nothing).
    void Set_Update_Color_Lights(uint8_t phase);
    void Write_Update_Light_Color(uint8_t color0, uint8_t color1, uint8_t color2, uint8_t effect);
    // One write of `data` to a register of the light controller behind the
    // MCU's I2C bridge; false when it failed or `data` does not fit a frame.
    bool writeLightControllerRegister(uint8_t reg, std::span<const uint8_t> data);

    // --- the card's microcontroller (card/) ---
    // One-byte register access at m_mcuI2cAddress. A failed read still
    // stores a value: 0.
    bool mcuRegRead(uint8_t reg, uint8_t* value);
    bool mcuRegWrite(uint8_t reg, uint8_t value);
    // One read exchange at the microcontroller's fixed address 0x1A: the
    // register number, then out.size() bytes (1 to 255) into `out`, which
    // is left as it was when the exchange fails.
    bool mcuReadBytes(uint8_t reg, std::span<uint8_t> out);
    // Whether the microcontroller answers; reports its probe texts through
    // the device-state callback only while m_reportMcuCheck is 1.
    bool Check_MCU();
    bool Check_Is_MCU_OnBoard();
    // Reads `count` bytes of the register at `registerAddress` (sent as
    // `addressLength` bytes, 1 to 4) of `device` on the microcontroller's
    // bus `bus` into `out`. Holds m_deviceLock for the whole transaction.
    bool MCU_I2C_Bridge_Read(uint8_t bus, uint8_t device, uint32_t registerAddress, uint8_t addressLength,
                             uint8_t* out, uint8_t count);
    // Sends one bridge write frame carrying `data`; no wait. A caller that
    // waits for the transfer holds m_deviceLock across both.
    bool mcuBridgeWrite(uint8_t bus, uint8_t device, uint32_t registerAddress, uint8_t addressLength,
                        std::span<const uint8_t> data);
    // Polls the bridge status register: at most 10 reads, 100 ms apart.
    McuBridgeStatus pollMcuBridgeStatus();

    // --- card controls (controls/). Each refuses (false, an empty result,
    // nothing sent) while a firmware update runs, so no control reaches the
    // card beside the update thread. ---
    // Whether a control must refuse now: a firmware update runs.
    bool controlsBlockedByUpdate() const;

    // One register each; a get stores 0 when its read fails.
    bool Get_HP_Out_Volume_Reg(uint8_t* value);
    bool Set_HP_Out_Volume_Reg(uint8_t value);
    bool Get_MIC_In_Volume_Reg(uint8_t* value);
    bool Set_MIC_In_Volume_Reg(uint8_t value);
    bool Get_AUX_In_Volume_Reg(uint8_t* value);
    bool Set_AUX_In_Volume_Reg(uint8_t value);
    bool Get_HP_Out_Mute_Reg(uint8_t* value);
    bool Set_HP_Out_Mute_Reg(uint8_t value);
    bool Get_MIC_In_Mute_Reg(uint8_t* value);
    bool Set_MIC_In_Mute_Reg(uint8_t value);
    bool Get_AUX_In_Mute_Reg(uint8_t* value);
    bool Set_AUX_In_Mute_Reg(uint8_t value);
    bool Get_HP_Mic_PlugIn_Reg(uint8_t* value);
    bool Get_Line_In_PlugIn_Reg(uint8_t* value);
    bool Get_HDMI_Video_Locked_Reg(uint8_t* value);

    // Audio workers: mode 1 reads the setting into *value, mode 0 writes
    // *value; any other mode or a null value is refused.
    bool Audio_AUX_In_Mute(uint8_t mode, uint8_t* value);
    bool Audio_AUX_In_Volume(uint8_t mode, uint8_t* value);
    bool Audio_HP_Out_Mute(uint8_t mode, uint8_t* value);
    bool Audio_HP_Out_Volume(uint8_t mode, uint8_t* value);
    bool Audio_MIC_In_Mute(uint8_t mode, uint8_t* value);
    bool Audio_MIC_In_Volume(uint8_t mode, uint8_t* value);
    bool Get_HP_Mic_PlugIn(uint8_t* value);
    bool Get_Line_In_PlugIn(uint8_t* value);
    // Leaves *value as it was when no microcontroller answers.
    bool Get_HDMI_Video_Locked(uint8_t* value);

    // HDCP enable: mode 1 get, mode 0 set. Cards without a microcontroller
    // keep the flag in byte 3 of the bridge flash's customer area 1.
    bool HDCP_Enable(uint8_t mode, uint8_t* value);
    bool Set_HDCP_Enable_Reg(uint8_t value);
    bool Get_HDCP_Enable_Reg(uint8_t* value);
    // Reads the whole customer area into m_flashAreaBuffer; *value = byte 3
    // is set. A failed read leaves the buffer zero and *value 0.
    bool Read_Customer_Area_1(uint8_t* value);
    // Reads the area twice, changes byte 3 only, writes it back and reads it
    // back; nothing is written when the reads fail or differ. A failed or
    // mismatching write puts the bridge's flag word back and restores the
    // area (checked, a few times at most).
    bool Write_Customer_Area_1(uint8_t value);
    // Saves the audio and HDCP settings and waits for the card's verdict.
    bool Save_Audio_HDCP_Parameters();
    // Asks for that save and neither waits nor looks at the outcome.
    void Request_Save_Parameters();

    // Audio codec check, its probe through the microcontroller's I2C
    // bridge, and the boot loader on request.
    bool Check_Audio();
    bool Probe_AudioIC_Via_MCU();
    bool Enter_Boot_Mode();
    uint8_t Check_Is_Boot_Mode();

    // LED parameters (controls/led_parameters.h) and light effects; the
    // class interface's controller brackets them with Led_Update_Flag.
    // The 16 records, slot 0 first; empty when the read failed.
    std::vector<LightRecord> Read_Led_Parameters();
    void Save_Led_Parameters(const LedParameterTable& table);
    void Reset_Led_Parameters();
    void Clear_Led_Parameters();
    // One colour (controller order) on all five LEDs.
    void Preview_Light_Color(const std::array<uint8_t, 3>& color);
    void Apply_Light_Mode(uint8_t mode);
    // The colour block: the count 15, then three colour bytes per LED.
    bool Write_Light_Colors(std::span<const uint8_t, 16> block);
    bool Write_Light_Register(uint8_t addressLength, uint8_t reg, uint8_t count, const uint8_t* data);
    bool Write_Light_Chip_Reg(uint8_t addressLength, uint8_t reg, uint8_t count, const uint8_t* data);
    // True once the microcontroller's I2C bridge is idle; false when it
    // stays busy or the card stops answering (about a second at most).
    bool Wait_MCU_I2C_Ready();
    bool Poll_MCU_I2C_Status();
    bool Begin_Light_Access();
    bool End_Light_Access();
    // Mode 0 writes *value to the light update flag; any other mode reads it.
    bool Led_Update_Flag(uint8_t mode, uint8_t* value);

    // --- the microcontroller update engine (update/) ---
    // Checks, loads the accepted image and starts mcuUpdateThread; true
    // when the thread runs. The outcome arrives through update records.
    bool startMcuFwUpdate();
    static void mcuUpdateThread(VideoConsoleCoreImp* core);
    // Puts the microcontroller into its boot loader; the boot-loader version
    // read last, 0 on failure.
    uint8_t M0_Enter_Boot_Mode();
    // Polls the busy register until it reads 0; false on a failed read or
    // when it stays busy. The caller holds m_deviceLock.
    bool M0_WaitBusy();
    // Each sends one command over the loaded image (g_FileString, g_dwRead)
    // and waits for it; false when a transfer fails or the command stays
    // busy.
    bool M0_Erase();
    bool M0_BlankCheck();
    bool M0_ProgramData();
    bool M0_Verify();

    // --- the bridge flash update engine (update/) ---
    // Starts the update whose file is accepted, the microcontroller's
    // first; what that start returned, false when no file waits.
    bool updateFirmware();
    // Checks, loads the accepted bridge image and starts
    // usbFlashWriteThread; true when the thread runs. Images the engine
    // cannot write whole are refused here, before anything is written.
    bool startUsbFwUpdate();
    static void usbFlashWriteThread(VideoConsoleCoreImp* core);
    // The card's own text of string descriptor slot 3: 16 characters and a
    // NUL. False, the text left as it was, when the window or the read
    // failed.
    bool readDescriptorString(std::span<uint8_t, 17> text);

    // --- card firmware versions (card/) ---
    std::string getUsbFwVersion();
    std::string getMcuFwVersion();
    // Each UTF-16 code unit becomes one character holding its low 8 bits.
    static std::string toNarrowString(std::u16string_view text);

    // ------------------------------------------------------------------
    // State, in the order the core object has always kept it.
    std::atomic<uint32_t> m_updateState{kNoSelectionYet};
    telvoran::SettingsMap m_settings;
    HidDeviceRecord m_hidDevice;
    std::shared_ptr<spdlog::logger> m_logger;
    std::string m_logFilePath;
    std::vector<uint8_t> m_flashDataBuffer;
    std::vector<uint8_t> m_commandBuffer;
    std::vector<uint8_t> m_iicBuffer;
    std::string m_pidText;
    std::string m_vidText;
    std::atomic<uint8_t> m_enableLocalLogging{1};
    std::array<uint8_t, 65536> m_flashAreaBuffer{};
    uint32_t m_flashDataBufferLength = 0;
    uint32_t m_commandBufferLength = 0;
    uint32_t m_iicBufferLength = 0;
    uint32_t m_bytesPerBlock = 0;
    int m_hFwFile = -1;  // the firmware file's descriptor; -1 (kNoFirmwareFile) when none is open
    std::filesystem::path m_fwFilePath;
    std::filesystem::path m_usbHexFilePath;
    std::filesystem::path m_mcuBinFilePath;
    std::array<uint8_t, 17> m_savedDescriptorText{};
    uint8_t m_initialized = 0;
    uint8_t m_scanned = 0;
    uint8_t m_deviceSelected = 0;
    uint8_t m_selecting = 0;
    uint32_t m_hidFound = 0;
    std::thread m_hUpdateThread;
    std::thread m_hLightsThread;
    std::atomic<uint8_t> m_finishLightsRun{0};
    uint8_t m_mcuI2cAddress = 0x1A;
    uint8_t m_audioCodecId = 0;
    uint8_t m_usbType = 0;
    std::string m_usbAppInfoText;
    std::string m_usbFwVersion;
    std::string m_mcuFwVersion;
    std::string m_usbFileVersion;
    std::string m_mcuFileVersion;
    std::atomic<uint8_t> m_consoleLogging{1};
    uint8_t m_reportMcuCheck = 0;
    std::atomic<uint32_t> m_steadyLightWritten{0};
    std::filesystem::path m_settingsPath;
    std::map<const void*, std::vector<uint8_t>> m_deviceMap;
    uint8_t m_deviceType = 0;
    uint8_t m_mcuDeviceType = 0;
    uint8_t m_audioPathSelector = 0;
    uint8_t m_devicesFound = 0;
    std::array<std::atomic<UpdateLightSetting>, kUpdateLightPhaseCount> m_updateLights{};
    std::atomic<uint8_t> m_burstBlink{0};
    std::atomic<uint32_t> m_blinkCounter{0};
    std::atomic<telvoran::platform::Clock::TimePoint> m_blinkTimeNow{};
    std::atomic<telvoran::platform::Clock::TimePoint> m_blinkTimeLast{kNeverBlinked};
    std::array<UpdateColorSetting, kUpdateLightPhaseCount> m_updateColors = kDefaultUpdateColors;
    uint8_t m_flashAccessCase = 1;
    uint8_t m_doAreaEntire = 0;
    uint8_t m_doAreaOther = 0;
    uint8_t m_chkFirmware = 0;
    uint8_t m_chkCustomized = 0;
    uint8_t m_chkPrivate = 0;
    // Read by an update start that may race another.
    std::atomic<uint8_t> m_usbFileSet{0};
    std::atomic<uint8_t> m_mcuFileSet{0};
    std::filesystem::path m_acceptedUsbFilePath;
    std::filesystem::path m_acceptedMcuFilePath;
    // The accepted microcontroller image's length: the update start refuses
    // a file that has shrunk since.
    uint64_t m_acceptedMcuFileSize = 0;
    uint64_t m_acceptedUsbFileSize = 0;
    // Digests of the accepted images' bytes: an update writes only these.
    // Nothing when the digest could not be taken: no start then matches.
    std::optional<telvoran::firmware::ImageDigest> m_acceptedUsbDigest;
    std::optional<telvoran::firmware::ImageDigest> m_acceptedMcuDigest;
    std::filesystem::path m_diagnosticFolder;
    std::atomic<ScanDeviceListCallback> m_cbScanDeviceList{nullptr};
    std::atomic<DeviceStateInfoCallback> m_cbDeviceStateInfo{nullptr};
    std::atomic<DevFwUpdateStateInfoCallback> m_cbDevFwUpdateStateInfo{nullptr};
    std::atomic<void*> m_cbDiagnosticInfo{nullptr};
    std::atomic<void*> m_cbAudioInfo{nullptr};
    std::atomic<void*> m_cbLightInfo{nullptr};
    std::unique_ptr<std::array<uint8_t, 10>> m_audioControlBlock;

    // One caller at a time through the exports: every export but the
    // update-state query holds it for its whole call (recursive, so a
    // callback may call back in on the same thread). The library's own
    // threads never take it.
    std::recursive_mutex m_apiMutex;

    // The thread of the call that holds a flash window now (an HDCP set, a
    // configuration write, a bridge update's writes); none while no call
    // does. Set through FlashCallScope.
    std::atomic<std::thread::id> m_flashCallThread{};

    // Serialises exchanges with the card; a multi-report sequence holds it
    // whole. Never held while a callback runs.
    std::recursive_mutex m_deviceLock;

    // The result light thread: starting and stopping it is one step at a
    // time; its sleeps wait on m_lightsWake so that a stop ends them at once.
    std::mutex m_lightsThreadMutex;
    std::mutex m_lightsWaitMutex;
    std::condition_variable m_lightsWake;

private:
    void deliverDeviceState(const DeviceStateReport& report);
    void deliverFwUpdateState(const FwUpdateStateReport& report, bool passStandardExceptions);
    void showResultLights(UpdateLightPhase phase);
    void stopResultLightsThreadLocked();
    // Sleeps up to `duration`; false once the result lights are stopped.
    bool sleepWhileResultLightsRun(telvoran::platform::Clock::Duration duration);
    // Waits until a stop or a new setting needs the steady light again.
    void waitForSteadyLightChange();
    // The 16 bytes at the start of the bridge flash's private area, read
    // through the window the caller opened; the caller holds m_deviceLock.
    bool readUsbVersionBytes(std::array<uint8_t, 16>& bytes);
    // The memory version text, e.g. "01.02.03.04"; nothing when a word
    // cannot be read.
    std::optional<std::string> readMemoryVersionText();
    // The first byte of the bridge's boot-loader configuration sector; 0xFF
    // when it cannot be read.
    uint8_t readBootConfigByte();
    void logUsbVersionLines(std::string_view memoryText, uint8_t configByte) const;
    bool bootCodeReadWanted() const;
    // The update state moves to kUpdating unless it is there already; the
    // state it left, or nothing when an update runs.
    std::optional<uint32_t> claimUpdateState();
    // Loads the accepted microcontroller image into the file slot; false,
    // with nothing loaded, when it is gone or shorter than when accepted.
    bool loadAcceptedMcuImage();
    // Loads the accepted bridge image into the file slot; false, with
    // nothing loaded, when it is gone or no longer the file accepted.
    bool loadAcceptedUsbImage();
    // The bridge flash update thread's work; its result.
    bool runUsbFlashSteps();
    void finishUsbUpdate(bool passed);
    // The steps of an update between the image check and the result.
    bool runMcuUpdateSteps();
    void finishMcuUpdate(bool passed);
    // One write of a boot-loader command; the caller holds m_deviceLock
    // through it and the busy wait that follows.
    bool writeM0Command(std::span<const uint8_t> command);
    // Programs ('w') or verifies ('v') the image block by block, reporting
    // the phase's progress.
    bool runM0BlockPhase(uint8_t operation);
};

// The process-wide core object, built at load.
extern VideoConsoleCoreImp g_VideoConsoleCore;
// Names the core object from load on.
extern std::atomic<VideoConsoleCoreImp*> _g_VC_Core;

// Colour-format names, indexed by colour-format code minus 1.
extern const std::array<const char*, 4> PixelFormatNames;

// Reverses the order of the four bytes.
uint32_t byteSwap32(uint32_t value);

} // namespace VideoConsoleCore
