#include "lib/sdk_callbacks.h"

#include <string_view>

#include "lib/process_state.h"
#include "lib/progress_channel.h"
#include "lib/log_target.h"
#include "log/log.h"

namespace capture_card {
namespace {

void report_callback_failure(std::string_view callback) noexcept {
    try {
        logging::error(kTarget, "{} failed", callback);
    } catch (...) {
    }
}

bool reports_failure(const DevFwUpdateStateInfo& record) {
    if (record.status != nullptr && std::string_view(record.status) == "UpdateFailed") return true;
    return record.message != nullptr && std::string_view(record.message).find("Error:") != std::string_view::npos;
}

void forward_progress(std::string_view message, float percent) {
    if (message.find("updating") != std::string_view::npos) {
        PROGRESS_CHANNEL().sender.send(percent * 0.5f);
    }
    if (message.find("verifying") != std::string_view::npos) {
        PROGRESS_CHANNEL().sender.send(50.0f + percent * 0.5f);
    }
}

}  // namespace

bool on_device_state(DeviceStateInfo* record) noexcept {
    if (record == nullptr || record->info == nullptr) return true;
    try {
        HDMI_INFO = record->info;
    } catch (...) {
        report_callback_failure("Device state callback");
    }
    return true;
}

bool on_firmware_update_state(DevFwUpdateStateInfo* record) noexcept {
    if (record == nullptr) return true;
    try {
        if (reports_failure(*record)) FIRMWARE_UPDATE_FAILED.exchange(true);
        if (record->message != nullptr) forward_progress(record->message, record->percent);
    } catch (...) {
        report_callback_failure("Firmware update state callback");
    }
    return true;
}

}  // namespace capture_card
