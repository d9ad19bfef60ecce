#pragma once
// The class interface's controller: one object over the core object that
// dispatches the caller's command records to the device work.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "controls/led_parameters.h"
#include "telvoran/tool_core.h"

// Keeps a member of an exported class out of the library's interface.
#define TELVORAN_LOCAL __attribute__((visibility("hidden")))

namespace VideoConsoleCore {

class VideoConsoleCoreImp;

// The audio settings in the layout of bytes 0 to 8 of AudioControl.
using AudioState = std::array<uint8_t, 9>;

// What the controller keeps between commands.
struct ControllerRecord {
    std::optional<AudioState> lastAudioState;
    LedParameterTable ledTable{};
};

// Values of the controller's state.
enum ControllerState : uint32_t {
    kControllerInitialised = 0,
    kControllerStarted = 1,
    kControllerExited = 2,
};

class TELVORAN_API ToolCoreControllerImp final : public ToolCoreInterface {
public:
    // `core` is the core object init() takes; the process-wide one when
    // null (tests give their own).
    explicit ToolCoreControllerImp(VideoConsoleCoreImp* core = nullptr);
    ~ToolCoreControllerImp() override;
    ToolCoreControllerImp(const ToolCoreControllerImp&) = delete;
    ToolCoreControllerImp& operator=(const ToolCoreControllerImp&) = delete;

    int init() override;
    int start() override;
    int exit() override;
    bool runCommand(int command, void* input, void* output) override;
    std::string readFirmwareUpdate() override;
    int updateFirmwareUpdate() override;
    int dumpDiagnosticLog() override;
    int CB_RegisterDeviceInfo(ToolCoreCallback callback) override;
    int CB_RegisterDiagnosticInfo(ToolCoreCallback callback) override;
    int CB_RegisterAudioInfo(ToolCoreCallback callback) override;
    int CB_RegisterLightInfo(ToolCoreCallback callback) override;
    int CB_RegisterFirmwareUpdateInfo(ToolCoreCallback callback) override;

    // The command handlers; each returns false before init() or for a null
    // record.
    bool parseAudioControl(void* input);
    bool parseLightControl(void* input);
    bool parseFirmwareUpdate(void* input);
    bool parseDiagnostic(void* input);
    bool parseSelectDevice(void* input);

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

    uint32_t controllerState() const { return m_controllerState.load(); }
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
    std::atomic<uint32_t> m_controllerState{kControllerInitialised};
    std::atomic<VideoConsoleCoreImp*> m_session{nullptr};
    std::unique_ptr<ControllerRecord> m_record;

    // The stop-preview worker and what it waits on.
    std::thread m_previewThread;
    std::mutex m_previewMutex;
    std::condition_variable m_previewWake;
    uint64_t m_previewGeneration = 0;
    bool m_previewArmed = false;
    bool m_previewStop = false;
};

// The one controller of the library; built after the core object and
// destroyed before it.
extern ToolCoreControllerImp g_ToolCoreController;

} // namespace VideoConsoleCore
