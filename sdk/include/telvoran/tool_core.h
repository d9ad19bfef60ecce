#ifndef TELVORAN_TOOL_CORE_H
#define TELVORAN_TOOL_CORE_H
/*
 * The class interface of the Telvoran device SDK: a controller reached
 * through createToolCore, the value type Obj and the command records and
 * interfaces its callers see.
 *
 * Unlike the plain functions of telvoran.h, this interface passes standard
 * library objects (std::string, std::u16string) and exceptions across the
 * library boundary: a caller must be built with the same C++ standard
 * library as the library (libstdc++), C++17 or later (a compiler set to an
 * older standard, such as clang 14's default gnu++14, stops at this header's
 * first lines with an #error that says so); the CMake target
 * Telvoran::Telvoran asks for C++20, as the library is built. Wide texts are
 * UTF-16, as everywhere in the SDK.
 *
 * It works on the same library state as the plain functions, and needs
 * them for part of the work: a typical caller calls createToolCore() and
 * init(), registers its callbacks, lists and selects the card with
 * KOVRSDK_Scan_DeviceList and KOVRSDK_Select_Device, has an image accepted
 * with KOVRSDK_Set_MCU_BinFile and starts it with updateFirmwareUpdate(),
 * then polls KOVRSDK_Check_IsFirmwareUpdating.
 *
 * One caller at a time: each call of the controller holds the library's API
 * lock, like the plain functions do, so calls from several threads take
 * turns.
 *
 * Its lines on standard output (flushed at once) and its log copies are
 * writes of the library's: none raises SIGPIPE or SIGXFSZ in the caller's
 * process, as telvoran.h says.
 */
#if defined(__cplusplus) && __cplusplus < 201703L
#error "telvoran/tool_core.h needs C++17 or later: build with -std=c++17 (or gnu++17) or a later standard"
#else
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>

#include "telvoran/telvoran.h"
#include "telvoran/telvoran_export.h"

namespace VideoConsoleCore {

// ---------------------------------------------------------------------------
// Errors of the value type.

// What the value type throws; what() is the formatted text.
class TELVORAN_API NumBaseException : public std::exception {
public:
    explicit NumBaseException(const char* message);
    ~NumBaseException() override;
    const char* what() const noexcept override;

private:
    std::string m_message;
};

// Formats with the printf rules (at most 259 characters are kept) and
// throws a NumBaseException carrying the text.
[[noreturn]] TELVORAN_API void NUM_EXCEPT(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats the same way, then throws that text when `condition` is false.
TELVORAN_API void NUM_ENSURE(bool condition, const char* format, ...) __attribute__((format(printf, 2, 3)));

// ---------------------------------------------------------------------------
// The tagged value: one of the types below, made by the constructor of its
// C++ type and read back by the conversion of the same type.

struct TELVORAN_API Obj {
    enum Types : uint32_t {
        TypeNil = 0,
        TypeInt = 1,
        TypeUInt = 2,
        TypeInt64 = 3,
        TypeUInt64 = 4,
        TypeFloat = 5,
        TypeDouble = 6,
        TypeString = 7,   // owns a heap copy of its text
        TypePointer = 8,  // not owned
        TypeBool = 9,
    };

    // Nil.
    Obj();
    Obj(int value);
    Obj(unsigned int value);
    Obj(float value);
    Obj(double value);
    Obj(std::int64_t value);
    Obj(std::uint64_t value);
    Obj(bool value);
    Obj(void* value);
    // A text is copied; a null text makes an empty text.
    Obj(signed char* text);
    Obj(const signed char* text);
    Obj(const char* text);
    Obj(const Obj& other);
    ~Obj();

    // The 64-bit integer type that std::int64_t is not (long long where it
    // is long), so that literals of both kinds make 64-bit values.
    // Written without C++20 constraints, so that a caller built as C++17
    // compiles this header.
    template <typename T, std::enable_if_t<std::is_same_v<T, long long> &&
                                               !std::is_same_v<long long, std::int64_t>,
                                           int> = 0>
    Obj(T value) : Obj(static_cast<std::int64_t>(value)) {}
    template <typename T, std::enable_if_t<std::is_same_v<T, unsigned long long> &&
                                               !std::is_same_v<unsigned long long, std::uint64_t>,
                                           int> = 0>
    Obj(T value) : Obj(static_cast<std::uint64_t>(value)) {}

    Obj& operator=(const Obj& other);
    // Values of different types differ; texts compare as byte strings; any
    // other values compare their payload bytes (so -0.0 differs from 0.0).
    bool operator==(const Obj& other) const;
    bool operator!=(const Obj& other) const;
    // By type number, then texts as byte strings, then payload bytes as
    // unsigned bytes in memory order (an int 256 orders before an int 1).
    bool operator<(const Obj& other) const;

    // Each throws NumBaseException("Obj type not match") for another type.
    // GetStr's text belongs to the value.
    operator int() const;
    operator unsigned int() const;
    operator float() const;
    operator double() const;
    operator std::int64_t() const;
    operator std::uint64_t() const;
    operator bool() const;
    void* GetPtr() const;
    char* GetStr() const;

    // The eight payload bytes (for a text, those of its pointer).
    signed char* GetRaw();
    // How many payload bytes the type uses: 1 bool, 4 int, unsigned int and
    // float, else 8.
    std::uint64_t GetSize() const;
    Types GetType() const;
    // Releases an owned text; the value is then nil.
    void _Tidy();
    // The value's first whitespace-delimited word as a stream writes it.
    std::string ToStr() const;

    // A nil value.
    static const Obj NIL;

    Types m_type;
    union Payload {
        unsigned char bytes[8];  // first, so that {} zeroes all eight
        std::int32_t i32;
        std::uint32_t u32;
        float f32;
        std::int64_t i64;
        std::uint64_t u64;
        double f64;
        void* pointer;
        char* text;
        bool flag;
    } m_value;
    std::uint64_t m_size;
};

// ---------------------------------------------------------------------------
// Command records: plain bytes and texts that runCommand passes on.

// Base types with nothing to assign.
class TELVORAN_API BaseCommandObj {
public:
    BaseCommandObj& operator=(const BaseCommandObj& other);
    BaseCommandObj& operator=(BaseCommandObj&& other);
};

template <typename T>
class Final {};

template <>
class TELVORAN_API Final<Obj> {
public:
    Final& operator=(const Final& other);
    Final& operator=(Final&& other);
};

// Command 0: the audio settings to apply, or a request to read them
// (parseAudioControl).
struct TELVORAN_API AudioControl {
    std::uint8_t readRequest;       // set: read the card's state into the audio-info callback, apply nothing
    std::uint8_t reportAfterApply;  // set: read it back after applying
    // The settings, as the plain KOVRSDK_Audio_* and HDCP calls take them;
    // only those that differ from the last applied or read are written,
    // then the card is asked to keep them.
    std::uint8_t auxInMute;
    std::uint8_t hpOutMute;
    std::uint8_t micInMute;
    std::uint8_t hdcpEnable;
    std::uint8_t auxInVolume;
    std::uint8_t hpOutVolume;
    std::uint8_t micInVolume;
    std::uint8_t unused;

    AudioControl() = default;
    AudioControl(const AudioControl& other) = default;
    AudioControl(AudioControl&& other) = default;
    AudioControl& operator=(const AudioControl& other);
    AudioControl& operator=(AudioControl&& other);
};
static_assert(sizeof(AudioControl) == 10, "AudioControl layout");

// One LED parameter slot as the light-info callback receives it, once per
// slot when the LED parameters are read; the colour is in the caller's
// order.
struct TELVORAN_API DeviceLightControl {
    std::uint8_t index;  // 1 to 16
    std::uint8_t effect;
    std::uint8_t colour[3];
    std::uint8_t extra;

    DeviceLightControl() = default;
    DeviceLightControl(const DeviceLightControl& other) = default;
    DeviceLightControl(DeviceLightControl&& other) = default;
    DeviceLightControl& operator=(const DeviceLightControl& other);
    DeviceLightControl& operator=(DeviceLightControl&& other);
};
static_assert(sizeof(DeviceLightControl) == 6, "DeviceLightControl layout");

// Command 2: start the update of the firmware image accepted last
// (parseFirmwareUpdate); the texts are not used.
class TELVORAN_API FwUpdateCommand {
public:
    FwUpdateCommand();
    FwUpdateCommand(const FwUpdateCommand& other);
    FwUpdateCommand(FwUpdateCommand&& other);
    ~FwUpdateCommand();
    FwUpdateCommand& operator=(const FwUpdateCommand& other);
    FwUpdateCommand& operator=(FwUpdateCommand&& other);

    std::uint8_t startByCommand;  // not used
    std::uint8_t skipStart;       // set: nothing is started
    std::uint8_t commandPath;     // set: nothing is started either
    std::u16string firstText;
    std::u16string secondText;
    std::u16string thirdText;
};

// Command 1, laid out byte for byte (parseLightControl): with saveRequest
// set, command 0 clears, 1 resets and 2 saves the card's LED table; command
// 2 with readRequest reads it; command 2 alone previews one slot, which
// ends about 4.5 s after the last preview.
struct LightCommand {
    std::uint8_t saveRequest;
    std::uint8_t readRequest;
    std::uint8_t unused0[2];
    std::uint32_t command;  // 0 clear, 1 reset, 2 custom
    std::uint32_t slot;     // 1 to 16
    std::uint32_t mode;     // the effect number; its low byte is sent
    std::uint8_t extra;
    std::uint8_t unused1[3];
    std::uint8_t colour[3];  // the caller's order
    std::uint8_t unused2;
};
static_assert(sizeof(LightCommand) == 24, "LightCommand layout");

// Command 3 (parseDiagnostic): with collectMode clear, dumpFolder (when not
// empty) becomes the folder of log copies and dumpLog 1 copies the
// library's log there; with collectMode set, the texts are logged and a
// diagnostic summary is written. Only the library's own log file is copied,
// as far as it reached when the command came; anything else at its name
// gives an empty copy.
struct DiagnosticCommand {
    std::string email;
    std::u16string description;
    std::u16string dumpFolder;
    std::string softwareVersion;
    std::uint8_t allowPrivacy = 0;
    std::uint8_t dumpLog = 0;
    std::uint8_t collectMode = 0;
};

// Command 4: the card to select, as a scan lists it (parseSelectDevice).
struct SelectDeviceCommand {
    std::string name;
    std::string serialText;
    std::string productIdText;
    std::string vendorIdText;
};

// The command numbers of runCommand; the input of each is the record named
// above, and no command has an output.
enum ToolCoreCommand : int {
    kAudioControlCommand = 0,
    kLightControlCommand = 1,
    kFirmwareUpdateCommand = 2,
    kDiagnosticCommand = 3,
    kSelectDeviceCommand = 4,
};

// ---------------------------------------------------------------------------
// Information classes and their interfaces: plain holders of the values
// their setters store (a null text stores an empty one); the library hands
// none of them to a caller, and no callback receives one. An interface is
// never the owner: it cannot be deleted through.

class TELVORAN_API DeviceInfo_export {
public:
    DeviceInfo_export();
    DeviceInfo_export(const DeviceInfo_export& other);
    DeviceInfo_export(DeviceInfo_export&& other);
    DeviceInfo_export& operator=(const DeviceInfo_export& other);
    DeviceInfo_export& operator=(DeviceInfo_export&& other);

    virtual std::uint8_t getThirdFlag() = 0;
    virtual std::uint8_t getSecondFlag() = 0;
    virtual void setThirdFlag(std::uint8_t value) = 0;
    virtual std::uint8_t getFourthFlag() = 0;
    virtual void setFourthFlag(std::uint8_t value) = 0;
    virtual const char* getFirstText() = 0;
    virtual void setFirstText(const char* text) = 0;
    virtual const char* getSecondText() = 0;
    virtual void setSecondText(const char* text) = 0;
    virtual const char* getSerialText() = 0;
    virtual void setSerialText(const char* text) = 0;
    virtual const char* getProductIdText() = 0;
    virtual void setProductIdText(const char* text) = 0;
    virtual const char* getVendorIdText() = 0;
    virtual void setVendorIdText(const char* text) = 0;
    virtual const char* getSixthText() = 0;
    virtual void setSixthText(const char* text) = 0;
    virtual const char* getSeventhText() = 0;
    virtual void setSeventhText(const char* text) = 0;
    virtual std::uint8_t getFirstFlag() = 0;

protected:
    ~DeviceInfo_export();
};

class TELVORAN_API DeviceInfo final : public DeviceInfo_export {
public:
    DeviceInfo();
    DeviceInfo(const DeviceInfo& other);
    DeviceInfo& operator=(const DeviceInfo& other);
    ~DeviceInfo();

    std::uint8_t getThirdFlag() override;
    std::uint8_t getSecondFlag() override;
    void setThirdFlag(std::uint8_t value) override;
    std::uint8_t getFourthFlag() override;
    void setFourthFlag(std::uint8_t value) override;
    const char* getFirstText() override;
    void setFirstText(const char* text) override;
    const char* getSecondText() override;
    void setSecondText(const char* text) override;
    const char* getSerialText() override;
    void setSerialText(const char* text) override;
    const char* getProductIdText() override;
    void setProductIdText(const char* text) override;
    const char* getVendorIdText() override;
    void setVendorIdText(const char* text) override;
    const char* getSixthText() override;
    void setSixthText(const char* text) override;
    const char* getSeventhText() override;
    void setSeventhText(const char* text) override;
    std::uint8_t getFirstFlag() override;

    std::uint8_t firstFlag = 0;
    std::uint8_t secondFlag = 0;
    std::uint8_t thirdFlag = 0;
    std::uint8_t fourthFlag = 0;
    std::string firstText;
    std::string secondText;
    std::string serialText;
    std::string productIdText;
    std::string vendorIdText;
    std::string sixthText;
    std::string seventhText;
};

class TELVORAN_API DeviceFirmwareupdateInfo_export {
public:
    DeviceFirmwareupdateInfo_export();
    DeviceFirmwareupdateInfo_export(const DeviceFirmwareupdateInfo_export& other);
    DeviceFirmwareupdateInfo_export(DeviceFirmwareupdateInfo_export&& other);
    DeviceFirmwareupdateInfo_export& operator=(const DeviceFirmwareupdateInfo_export& other);
    DeviceFirmwareupdateInfo_export& operator=(DeviceFirmwareupdateInfo_export&& other);

    virtual const char* getFirstText() = 0;
    virtual const char* getSecondText() = 0;
    virtual const char* getThirdText() = 0;
    virtual const char* getFourthText() = 0;
    virtual const char* getFifthText() = 0;
    virtual const char* getSixthText() = 0;
    virtual const char* getUsbFwVersion() = 0;
    virtual const char* getMcuFwVersion() = 0;
    virtual const char* getNinthText() = 0;
    virtual float getProgressValue() = 0;
    virtual std::uint8_t getStateFlag() = 0;
    virtual std::uint8_t getUsbType() = 0;

protected:
    ~DeviceFirmwareupdateInfo_export();
};

class TELVORAN_API DeviceFirmwareupdateInfo final : public DeviceFirmwareupdateInfo_export {
public:
    DeviceFirmwareupdateInfo();
    DeviceFirmwareupdateInfo(const DeviceFirmwareupdateInfo& other);
    DeviceFirmwareupdateInfo& operator=(const DeviceFirmwareupdateInfo& other);
    ~DeviceFirmwareupdateInfo();

    const char* getFirstText() override;
    const char* getSecondText() override;
    const char* getThirdText() override;
    const char* getFourthText() override;
    const char* getFifthText() override;
    const char* getSixthText() override;
    const char* getUsbFwVersion() override;
    const char* getMcuFwVersion() override;
    const char* getNinthText() override;
    float getProgressValue() override;
    std::uint8_t getStateFlag() override;
    std::uint8_t getUsbType() override;

    std::string firstText;
    std::string secondText;
    std::string thirdText;
    std::string fourthText;
    std::string fifthText;
    std::string sixthText;
    std::string usbFwVersion;
    std::string mcuFwVersion;
    std::string ninthText;
    std::uint8_t deviceType = 0;
    float progressValue = 0.0f;
    std::uint8_t stateFlag = 0;
    std::uint8_t usbType = 0;
};

// ---------------------------------------------------------------------------
// The controller's interface.

// A callback of the class interface: one untyped record, whose type each
// CB_Register call names; the result is ignored. An exception it throws is
// dropped, except the audio-info callback's, which leaves the controller's
// call that made it.
using ToolCoreCallback = bool (*)(void* record);

class TELVORAN_API ToolCoreInterface {
public:
    ToolCoreInterface();
    ToolCoreInterface(const ToolCoreInterface& other);
    ToolCoreInterface& operator=(const ToolCoreInterface& other);
    ToolCoreInterface& operator=(ToolCoreInterface&& other);

    // Starts the library as KOVRSDK_Init does with "setting.cfg" of the
    // working folder (a library already started stays as it is). Always 0;
    // comes before every other call of the controller.
    virtual int init() = 0;
    // Lets runCommand dispatch; returns -1 at once, and always.
    virtual int start() = 0;
    // Stops dispatching and ends the light-preview timer; 1. Nothing else
    // ends: there is nothing to release.
    virtual int exit() = 0;
    // `input` points to the record of `command` (see ToolCoreCommand); the
    // caller keeps it. `output` is not used. Nothing in this library fills
    // the controller's list of cards, so the result is always false and
    // only command 3 takes effect, once start() has run; the others do
    // nothing. Call the parse* handlers below directly instead.
    virtual bool runCommand(int command, void* input, void* output) = 0;
    // Loads the first ".bin" and the first ".hex" of the working folder (by
    // name) and returns the microcontroller image's version ("0e.07.80"),
    // else the USB bridge image's, else an empty text; also empty while an
    // update runs. It accepts neither, and changes neither which image waits
    // nor what KOVRSDK_Get_*File_Ver report (a folder without images changes
    // nothing): an update starts only from an image KOVRSDK_Set_MCU_BinFile
    // or KOVRSDK_Set_USB_HexFile accepted.
    virtual std::string readFirmwareUpdate() = 0;
    // Starts the update of the accepted microcontroller image, else of the
    // accepted USB bridge image, as KOVRSDK_Start_*_FwUpdate do: returns at
    // once, 1 when the update thread started, else -1.
    virtual int updateFirmwareUpdate() = 0;
    // 1; does nothing (the log copy is command 3).
    virtual int dumpDiagnosticLog() = 0;
    // Register a callback: 1, or -1 before init() or when the slot is
    // taken, which keeps the earlier one. A registration stays for the
    // process. Null registers nothing (1 while the slot is empty).
    //   DeviceInfo: a DeviceStateInfo* (telvoran.h), as the device-state
    //     callback gets it; taken when KOVRSDK_Open_CB_Device_StateInfo
    //     opened one. Also writes a line to standard output.
    //   DiagnosticInfo: stored; nothing calls it.
    //   AudioInfo: a 10-byte block, on the caller's thread when the audio
    //     state is read (AudioControl::readRequest or reportAfterApply), once
    //     the command is done with the card:
    //     byte 1 AUX-in mute, 2 HP-out mute, 3 MIC-in mute, 4 HDCP enabled,
    //     5 headphone/microphone plugged in, 6 HDMI video locked, 7 AUX-in
    //     volume, 8 HP-out volume, 9 MIC-in volume; byte 0 unused.
    //   LightInfo: a DeviceLightControl*, once per slot when the LED table
    //     is read, once the command is done with the card.
    //   FirmwareUpdateInfo: a DevFwUpdateStateInfo* (telvoran.h), as the
    //     plain update-state callback gets it, from the same calls and
    //     threads; taken when KOVRSDK_Open_CB_DevFwUpdate_StateInfo opened
    //     one.
    // Each record lives only during the call. A callback may start an
    // update from inside one, as telvoran.h says of its callbacks.
    virtual int CB_RegisterDeviceInfo(ToolCoreCallback callback) = 0;
    virtual int CB_RegisterDiagnosticInfo(ToolCoreCallback callback) = 0;
    virtual int CB_RegisterAudioInfo(ToolCoreCallback callback) = 0;
    virtual int CB_RegisterLightInfo(ToolCoreCallback callback) = 0;
    virtual int CB_RegisterFirmwareUpdateInfo(ToolCoreCallback callback) = 0;

protected:
    // The one controller lives as long as the library: never deleted by a
    // caller.
    virtual ~ToolCoreInterface();
};

// ---------------------------------------------------------------------------
// The controller.

// The core object the controller drives: opaque to callers.
class VideoConsoleCoreImp;
// What the controller keeps between commands: opaque to callers.
struct ControllerRecord;

// The library's one controller is the object createToolCore returns: a
// caller reaches the handlers below with
// static_cast<ToolCoreControllerImp*>(createToolCore()).
// An exception inside a call (the audio-info callback's included) leaves
// it, except in updateFirmwareUpdate, which returns -1 instead.
class TELVORAN_API ToolCoreControllerImp final : public ToolCoreInterface {
public:
    // `core` is the core object init() takes; the library's own when null.
    // A caller uses the one createToolCore returns and makes none.
    explicit ToolCoreControllerImp(VideoConsoleCoreImp* core = nullptr);
    ~ToolCoreControllerImp() override;
    ToolCoreControllerImp(const ToolCoreControllerImp&) = delete;
    ToolCoreControllerImp& operator=(const ToolCoreControllerImp&) = delete;

    // As ToolCoreInterface says.
    int init() override;
    int start() override;
    int exit() override;
    bool runCommand(int command, void* input, void* output) override;
    std::string readFirmwareUpdate() override;
    // 1 when an update started, else -1 (also when starting it threw).
    int updateFirmwareUpdate() override;
    int dumpDiagnosticLog() override;
    int CB_RegisterDeviceInfo(ToolCoreCallback callback) override;
    int CB_RegisterDiagnosticInfo(ToolCoreCallback callback) override;
    int CB_RegisterAudioInfo(ToolCoreCallback callback) override;
    int CB_RegisterLightInfo(ToolCoreCallback callback) override;
    int CB_RegisterFirmwareUpdateInfo(ToolCoreCallback callback) override;

    // The command handlers, which runCommand calls and a caller may call
    // directly once a card is selected (KOVRSDK_Select_Device); each takes
    // its command's record, which the caller keeps, and returns false
    // before init() or for a null record. Their results follow the command,
    // not the card: a card that fails is reported by the library's log.
    // Audio: true once applied, false for a read request.
    bool parseAudioControl(void* input);    // AudioControl
    // True only for the read of the LED table.
    bool parseLightControl(void* input);    // LightCommand
    // Starts as updateFirmwareUpdate does unless skipStart or commandPath is
    // set; false in every case.
    bool parseFirmwareUpdate(void* input);  // FwUpdateCommand
    // False in every case.
    bool parseDiagnostic(void* input);      // DiagnosticCommand
    // Looks the card up in the controller's list, which nothing fills:
    // writes "error !! not find device" to standard output and returns
    // false. Select with KOVRSDK_Select_Device.
    bool parseSelectDevice(void* input);    // SelectDeviceCommand

    // Reads the audio state from the card and hands it to the audio-info
    // callback.
    void cb_GetAudioInfo();
    // Reads the card's versions and port type into an information object
    // that is handed to nobody.
    void cb_GetFirmwareInfo();
    // Forgets the remembered audio state; false.
    bool clearOldDeviceBuffer();

    // The stop-preview timer: one worker that pulses the light update flag
    // once no preview came for about 4.5 s. runStopPreviewThread (re)arms
    // it, destroyStopPreviewThread cancels a waiting pulse; stopPreview is
    // the worker's body.
    void stopPreview(VideoConsoleCoreImp* core);
    void runStopPreviewThread();
    void destroyStopPreviewThread();

    // 0 after init(), 1 once started, 2 after exit().
    std::uint32_t controllerState() const { return m_controllerState.load(); }
    const ControllerRecord* record() const { return m_record.get(); }

private:
    // The core object and the record, or nothing before init().
    TELVORAN_LOCAL VideoConsoleCoreImp* session() const { return m_session.load(); }
    TELVORAN_LOCAL bool ready() const { return session() != nullptr && m_record != nullptr; }
    // The light update flag pulse that ends a preview.
    TELVORAN_LOCAL void pulseLightUpdateFlag(VideoConsoleCoreImp* core);
    // Stops the stop-preview worker and waits for it.
    TELVORAN_LOCAL void stopPreviewWorker();
    TELVORAN_LOCAL bool audioCommand(const AudioControl& command);
    TELVORAN_LOCAL bool lightCommand(const LightCommand& command);
    TELVORAN_LOCAL void readLedTable(VideoConsoleCoreImp& core);
    TELVORAN_LOCAL bool diagnosticCommand(const DiagnosticCommand& command);
    TELVORAN_LOCAL bool selectDeviceCommand(const SelectDeviceCommand& command);
    // Starts the update of the accepted microcontroller image, else of the
    // accepted bridge image; true when an update thread started.
    TELVORAN_LOCAL bool startAcceptedUpdate();

    VideoConsoleCoreImp* const m_defaultCore;
    std::atomic<std::uint32_t> m_controllerState{0};
    std::atomic<VideoConsoleCoreImp*> m_session{nullptr};
    std::unique_ptr<ControllerRecord> m_record;

    // The stop-preview worker and what it waits on.
    std::thread m_previewThread;
    std::mutex m_previewMutex;
    std::condition_variable m_previewWake;
    std::uint64_t m_previewGeneration = 0;
    bool m_previewArmed = false;
    bool m_previewStop = false;
};

// Interfaces that nothing in the library implements or calls.
class TELVORAN_API ControllerCoreCallBack {
public:
    ControllerCoreCallBack();
    ControllerCoreCallBack(const ControllerCoreCallBack& other);
    ControllerCoreCallBack(ControllerCoreCallBack&& other);
    ControllerCoreCallBack& operator=(const ControllerCoreCallBack& other);
    ControllerCoreCallBack& operator=(ControllerCoreCallBack&& other);

    virtual bool onControllerEvent(int event, void* record) = 0;

protected:
    ~ControllerCoreCallBack();
};

class TELVORAN_API PropertyObserverWin_Export {
public:
    PropertyObserverWin_Export();
    PropertyObserverWin_Export(const PropertyObserverWin_Export& other);
    PropertyObserverWin_Export(PropertyObserverWin_Export&& other);
    PropertyObserverWin_Export& operator=(const PropertyObserverWin_Export& other);
    PropertyObserverWin_Export& operator=(PropertyObserverWin_Export&& other);

    virtual void onPropertyChanged(int property, const Obj& value) = 0;

protected:
    ~PropertyObserverWin_Export();
};

class TELVORAN_API PropertyManagerWin_Export {
public:
    PropertyManagerWin_Export();
    PropertyManagerWin_Export(const PropertyManagerWin_Export& other);
    PropertyManagerWin_Export(PropertyManagerWin_Export&& other);
    PropertyManagerWin_Export& operator=(const PropertyManagerWin_Export& other);
    PropertyManagerWin_Export& operator=(PropertyManagerWin_Export&& other);

    virtual bool hasProperty(int property) = 0;
    virtual Obj getProperty(int property) = 0;
    virtual bool setProperty(int property, const Obj& value) = 0;
    virtual int propertyCount() = 0;
    virtual void addObserver(PropertyObserverWin_Export* observer) = 0;
    virtual void removeObserver(PropertyObserverWin_Export* observer) = 0;

protected:
    ~PropertyManagerWin_Export();
};

} // namespace VideoConsoleCore

extern "C" {
// The one controller of the library (a ToolCoreControllerImp); the same
// object on every call.
TELVORAN_API VideoConsoleCore::ToolCoreInterface* createToolCore(void);
}

#endif // C++17 or later

#endif
