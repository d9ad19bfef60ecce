#include "ui/background_update_thread.h"

#include <optional>
#include <system_error>
#include <thread>
#include <variant>

#include "lib/capture_card.h"
#include "lib/progress_channel.h"
#include "log/log.h"
#include "ui/debug_form.h"
#include "ui/log_target.h"
#include "ui/post_command.h"
#include "ui/progress_update_thread.h"
#include "ui/update_activity.h"

namespace quistrel::ui {
namespace {

using capture_card::CaptureCard;
using capture_card::CaptureCardSdkError;
using ErrorKind = CaptureCardSdkError::Kind;

constexpr std::string_view kSettingsFileName = "setting.cfg";

// The SDK handle, or why there is none.
using StartedCard = std::variant<CaptureCard, CaptureCardSdkError>;

bool settings_file_present(const std::optional<std::filesystem::path>& program_folder) {
    if (!program_folder) return false;
    std::error_code error;
    return std::filesystem::exists(*program_folder / kSettingsFileName, error);
}

// The SDK reads "setting.cfg" and the images from the working directory,
// while the check above looks beside the program: one line shows at once
// whether the program was started where its files are.
void log_sdk_folder(const std::optional<std::filesystem::path>& folder) {
    if (!folder) {
        capture_card::logging::info(log_target, "SDK folder unknown: the working directory cannot be read");
        return;
    }
    std::error_code error;
    const bool found = std::filesystem::exists(*folder / kSettingsFileName, error);
    capture_card::logging::info(log_target, "SDK folder {}: {}", debug_string(folder->string()),
                                found ? "setting.cfg found" : "no setting.cfg there");
}

StartedCard start_capture_card(const EventSink& sink, const WorkerSetup& setup) {
    if (!settings_file_present(setup.program_folder)) {
        const CaptureCardSdkError missing(ErrorKind::ConfigFileIsMissing);
        post_command(sink, CAPTURE_CARD_SDK_ERROR, missing);
        capture_card::logging::error(log_target, "setting.cfg file not found");
        return missing;
    }
    log_sdk_folder(setup.working_directory);
    auto card = CaptureCard::create(setup.working_directory, *setup.sdk);
    if (!card) {
        post_command(sink, CAPTURE_CARD_SDK_ERROR, card.error());
        return card.error();
    }
    capture_card::logging::info(log_target, "Capture card SDK initialized");
    return std::move(*card);
}

void report_cards(const CaptureCard& card, const EventSink& sink) {
    const auto cards = card.enumerate();
    if (!cards) {
        post_command(sink, CAPTURE_CARD_SDK_ERROR, cards.error());
    } else if (cards->size() == 1) {
        const auto& found = cards->front();
        const auto shipped = capture_card::latest_firmware(found.model);
        post_command(sink, FIRMWARE_UPDATER_VERSION, constants::FirmwareVersion{std::string(shipped.version)});
        post_command(sink, CAPTURE_CARD_STATE,
                     constants::Connected{constants::FirmwareVersion{found.current_version}});
    } else if (cards->empty()) {
        post_command(sink, CAPTURE_CARD_STATE, constants::NoDeviceFound{});
        capture_card::logging::info(log_target, "No capture card found");
    } else {
        post_command(sink, CAPTURE_CARD_STATE, constants::MoreThanOneConnected{});
        capture_card::logging::info(log_target, "More than one capture card found");
    }
}

void start_progress_thread(const EventSink& sink) {
    try {
        std::thread(progress_update_thread, capture_card::progress_receiver(), sink).detach();
    } catch (const std::system_error& failure) {
        capture_card::logging::error(log_target, "Failed to start the progress update thread: {}", failure.what());
    }
}

void answer_with_error(const EventSink& sink, const CaptureCardSdkError& error) {
    capture_card::logging::info(log_target, "Firmware update error: {}", debug_form(error));
    post_command(sink, FIRMWARE_UPDATE_ERROR, error);
}

// Marks the update as running from before the first SDK call until its
// answer has been posted, so that no way out of the program cuts it short.
class RunningUpdate {
public:
    RunningUpdate() : claimed_(update_activity().begin()) {}
    ~RunningUpdate() {
        if (claimed_) update_activity().end();
    }
    RunningUpdate(const RunningUpdate&) = delete;
    RunningUpdate& operator=(const RunningUpdate&) = delete;

    bool claimed() const { return claimed_; }

private:
    bool claimed_;
};

void serve_update_request(const StartedCard& started, const EventSink& sink) {
    const RunningUpdate running;
    if (!running.claimed()) {
        capture_card::logging::info(log_target, "Update request not served: the program is ending");
        return;
    }
    const auto* card = std::get_if<CaptureCard>(&started);
    if (card == nullptr) {
        answer_with_error(sink, std::get<CaptureCardSdkError>(started));
        return;
    }
    start_progress_thread(sink);
    const auto result = card->update_firmware();
    if (!result) {
        answer_with_error(sink, result.error());
        return;
    }
    capture_card::logging::info(log_target, "Firmware update success: {}", debug_bool(*result));
    post_command(sink, FIRMWARE_UPDATE_COMPLETE, *result);
}

}  // namespace

void background_update_thread(UpdateRequestReceiver requests, EventSink sink, WorkerSetup setup) {
    capture_card::logging::info(log_target, "Starting background update thread");
    const auto started = start_capture_card(sink, setup);
    if (const auto* card = std::get_if<CaptureCard>(&started)) report_cards(*card, sink);

    for (;;) {
        const auto request = requests.recv();
        if (!request) {
            // Every sender is gone with the window's state: no request can come.
            capture_card::logging::info(log_target, "Channel receiver error: {}", short_name(request.error()));
            return;
        }
        serve_update_request(started, sink);
    }
}

}  // namespace quistrel::ui
