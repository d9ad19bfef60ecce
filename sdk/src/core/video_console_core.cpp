#include "core/video_console_core.h"

#include <spdlog/spdlog.h>

#include "core/boundary_heap.h"
#include "classapi/tool_core_controller.h"
#include "core/export_guard.h"
#include "flash/firmware_file.h"
#include "telvoran/tool_core.h"

namespace VideoConsoleCore {

// The library's globals with a destructor live here, in the order they are
// built, so that they are destroyed after the core object: its destructor
// waits for a running update, which still reads the loaded image.
std::vector<uint8_t> g_FileString;
uint32_t g_dwRead = 0;
std::atomic<VideoConsoleCoreImp*> _g_VC_Core{nullptr};
VideoConsoleCoreImp g_VideoConsoleCore;
// The class interface's globals follow the core object, so they are built
// after it and destroyed before it: the controller's destructor stops its
// worker while the core object it drives is still there.
ToolCoreControllerImp g_ToolCoreController;
const Obj Obj::NIL;

const std::array<const char*, 4> PixelFormatNames = {"NV12", "YUYV", "P010", "RGB32"};

VideoConsoleCoreImp::VideoConsoleCoreImp() {
    // spdlog's registry is built on first use; built here, it outlives the
    // core object, whose threads and destructor still use it.
    spdlog::details::registry::instance();
    // The first core object (the process-wide one, built at load) names
    // itself; objects made later, as tests do, stay private.
    VideoConsoleCoreImp* expected = nullptr;
    _g_VC_Core.compare_exchange_strong(expected, this);
}

VideoConsoleCoreImp::~VideoConsoleCoreImp() {
    stopThreads();
    if (m_logger) {
        // Frees the logger's name so that another core object can log.
        if (spdlog::get(m_logger->name()) == m_logger) {
            spdlog::drop(m_logger->name());
        }
        m_logger.reset();
    }
    VideoConsoleCoreImp* self = this;
    _g_VC_Core.compare_exchange_strong(self, nullptr);
}

VideoConsoleCoreImp* VideoConsoleCoreImp::getInstance() {
    if (VideoConsoleCoreImp* core = _g_VC_Core.load(std::memory_order_acquire)) {
        return core;
    }
    // Only reached once the process-wide object is gone; it stays for good.
    static auto* lateCore = new VideoConsoleCoreImp;
    return lateCore;
}

void VideoConsoleCoreImp::stopThreads() {
    // A running update is never cut: it ends on its own, then it is joined.
    // It goes first because its end starts a result light thread.
    if (m_hUpdateThread.joinable()) {
        m_hUpdateThread.join();
    }
    stopResultLightsThread();
}

bool VideoConsoleCoreImp::Init(std::filesystem::path settingsPath) {
    if (m_initialized == 1) {
        debugOut("Already initialized!\n");
        return false;
    }
    m_settingsPath = std::move(settingsPath);
    loadSettingFile();
    if (setting("EnableLocalLogging") != "0") {
        setupLocalLogging();
    } else {
        m_enableLocalLogging.store(0);
    }
    applyUsbBurnArea();
    debugOut("Initialization successful!\n");
    m_initialized = 1;
    return true;
}

bool VideoConsoleCoreImp::Check_IsFirmwareUpdating() const {
    return m_updateState.load(std::memory_order_acquire) == kUpdating;
}

bool VideoConsoleCoreImp::Switch_Console_Logging_Mode(uint8_t on) {
    m_consoleLogging.store(on != 0 ? 1 : 0);
    return true;
}

bool VideoConsoleCoreImp::Free_PeCHAR(char** text) {
    if (text == nullptr) {
        return true;
    }
    std::free(*text);
    *text = nullptr;
    return true;
}

bool VideoConsoleCoreImp::Free_DeviceList(DeviceListEntry** list, uint16_t* count) {
    if (list == nullptr || count == nullptr) {
        return true;
    }
    if (*list != nullptr) {
        // A list the library did not hand out is not ours to release.
        telvoran::releaseDeviceList(*list);
    }
    *list = nullptr;
    *count = 0;
    return true;
}

bool VideoConsoleCoreImp::Open_CB_Scan_DeviceList(ScanDeviceListCallback callback) {
    m_cbScanDeviceList.store(callback);
    return true;
}

bool VideoConsoleCoreImp::Open_CB_Device_StateInfo(DeviceStateInfoCallback callback) {
    m_cbDeviceStateInfo.store(callback);
    return true;
}

bool VideoConsoleCoreImp::Open_CB_DevFwUpdate_StateInfo(DevFwUpdateStateInfoCallback callback) {
    m_cbDevFwUpdateStateInfo.store(callback);
    return true;
}

uint32_t byteSwap32(uint32_t value) { return __builtin_bswap32(value); }

} // namespace VideoConsoleCore

std::recursive_mutex& telvoran::apiMutex() { return VideoConsoleCore::g_VideoConsoleCore.m_apiMutex; }
