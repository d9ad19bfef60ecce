// Reports through the caller's callbacks: a zero-filled record with heap
// copies of its texts, released as soon as the callback returns. A device
// state record waits for the end of the exported call that made it.
#include <cstdlib>
#include <exception>
#include <memory>

#include "core/boundary_heap.h"
#include "core/records_after_call.h"
#include "core/video_console_core.h"

namespace VideoConsoleCore {

namespace {
char* heapTextOrNull(const std::optional<std::string>& text) {
    return text ? telvoran::newHeapText(*text) : nullptr;
}

// A callback that throws must not unwind into the library's threads.
template <typename Callback, typename Record>
void callGuarded(Callback callback, Record* record) {
    try {
        callback(record);
    } catch (...) {
    }
}
} // namespace

void VideoConsoleCoreImp::reportDeviceState(const DeviceStateReport& report) {
    telvoran::RecordsAfterCall::deliverAfterCall([this, report] { deliverDeviceState(report); });
}

void VideoConsoleCoreImp::deliverDeviceState(const DeviceStateReport& report) {
    const DeviceStateInfoCallback callback = m_cbDeviceStateInfo.load();
    if (callback == nullptr) {
        return;
    }
    auto* record = static_cast<DeviceStateInfo*>(std::calloc(1, sizeof(DeviceStateInfo)));
    if (record == nullptr) {
        return;
    }
    record->usbFwText = heapTextOrNull(report.usbFwText);
    record->mcuFwText = heapTextOrNull(report.mcuFwText);
    record->info = heapTextOrNull(report.info);
    record->usbType = report.usbType;
    record->videoWidth = report.videoWidth;
    record->videoHeight = report.videoHeight;
    record->videoFrameRate = report.videoFrameRate;
    record->detail = heapTextOrNull(report.detail);
    callGuarded(callback, record);
    std::free(record->usbFwText);
    std::free(record->mcuFwText);
    std::free(record->info);
    std::free(record->detail);
    std::free(record);
}

void VideoConsoleCoreImp::reportFwUpdateState(const FwUpdateStateReport& report) {
    deliverFwUpdateState(report, /*passStandardExceptions=*/false);
}

void VideoConsoleCoreImp::reportFwUpdateProgress(const FwUpdateStateReport& report) {
    deliverFwUpdateState(report, /*passStandardExceptions=*/true);
}

void VideoConsoleCoreImp::deliverFwUpdateState(const FwUpdateStateReport& report, bool passStandardExceptions) {
    const auto release = [](DevFwUpdateStateInfo* record) {
        std::free(record->usbFileText);
        std::free(record->mcuFileText);
        std::free(record->status);
        std::free(record->message);
        std::free(record);
    };
    const std::unique_ptr<DevFwUpdateStateInfo, decltype(release)> record(
        static_cast<DevFwUpdateStateInfo*>(std::calloc(1, sizeof(DevFwUpdateStateInfo))), release);
    if (record == nullptr) {
        return;
    }
    record->usbFileText = heapTextOrNull(report.usbFileText);
    record->mcuFileText = heapTextOrNull(report.mcuFileText);
    record->status = heapTextOrNull(report.status);
    record->message = heapTextOrNull(report.message);
    record->percent = report.percent;
    const DevFwUpdateStateInfoCallback callback = m_cbDevFwUpdateStateInfo.load();
    if (callback == nullptr) {
        return;
    }
    if (!passStandardExceptions) {
        callGuarded(callback, record.get());
        return;
    }
    try {
        callback(record.get());
    } catch (const std::exception&) {
        throw;
    } catch (...) {
    }
}

} // namespace VideoConsoleCore
