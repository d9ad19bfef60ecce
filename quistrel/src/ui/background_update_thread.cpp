#include "ui/background_update_thread.h"

#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <variant>

#include <fmt/format.h>

#include "lib/capture_card.h"
#include "lib/progress_channel.h"
#include "log/log.h"
#include "log/lost_lines.h"
#include "ui/debug_form.h"
#include "ui/log_target.h"
#include "ui/post_command.h"
#include "ui/progress_update_thread.h"
#include "ui/sdk_log_file.h"
#include "ui/settings_file_check.h"
#include "ui/update_activity.h"

namespace quistrel::ui {
namespace {

using capture_card::CaptureCard;
using capture_card::CaptureCardSdkError;
using ErrorKind = CaptureCardSdkError::Kind;

constexpr std::string_view kSettingsFileName = "setting.cfg";

// The SDK handle, or why there is none.
using StartedCard = std::variant<CaptureCard, CaptureCardSdkError>;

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
    if (!settings_file_usable(setup.program_folder)) {
        const CaptureCardSdkError missing(ErrorKind::ConfigFileIsMissing);
        post_command(sink, CAPTURE_CARD_SDK_ERROR, missing);
        return missing;
    }
    log_sdk_folder(setup.working_directory);
    auto card = CaptureCard::create(setup.working_directory, *setup.sdk);
    if (!card) {
        post_command(sink, CAPTURE_CARD_SDK_ERROR, card.error());
        return card.error();
    }
    capture_card::logging::info(log_target, "Capture card SDK initialized");
    name_the_sdk_log();
    return std::move(*card);
}

// What a request is answered with when the start-up found no single card to
// update: the scan's error or the card state it reported.
using NoSingleCard = std::variant<CaptureCardSdkError, constants::CaptureCardState>;

// Reports what the scan found; with anything but exactly one card, what
// every update request is to be answered with.
std::optional<NoSingleCard> report_cards(const CaptureCard& card, const EventSink& sink) {
    const auto cards = card.enumerate();
    if (!cards) {
        post_command(sink, CAPTURE_CARD_SDK_ERROR, cards.error());
        return cards.error();
    }
    if (cards->size() == 1) {
        const auto& found = cards->front();
        const auto shipped = capture_card::latest_firmware(found.model);
        post_command(sink, FIRMWARE_UPDATER_VERSION, constants::FirmwareVersion{std::string(shipped.version)});
        post_command(sink, CAPTURE_CARD_STATE,
                     constants::Connected{constants::FirmwareVersion{found.current_version}});
        return std::nullopt;
    }
    if (cards->empty()) {
        post_command(sink, CAPTURE_CARD_STATE, constants::NoDeviceFound{});
        capture_card::logging::info(log_target, "No capture card found");
        return constants::CaptureCardState{constants::NoDeviceFound{}};
    }
    post_command(sink, CAPTURE_CARD_STATE, constants::MoreThanOneConnected{});
    capture_card::logging::info(log_target, "More than one capture card found");
    return constants::CaptureCardState{constants::MoreThanOneConnected{}};
}

// What the start-up left for the request loop: the SDK handle or why there
// is none, and whether its scan found exactly one card.
struct StartUp {
    StartedCard started;
    std::optional<NoSingleCard> no_single_card;
};

void start_progress_thread(const EventSink& sink) {
    try {
        std::thread(progress_update_thread, capture_card::progress_receiver(), sink).detach();
    } catch (const std::system_error& failure) {
        capture_card::logging::error(log_target, "Failed to start the progress update thread: {}", failure.what());
    }
}

// The outcome of an update request as logged; on standard error too once the
// log or the console file has lost lines, since the log may lack it.
void log_outcome(const std::string& line) {
    capture_card::logging::info(log_target, "{}", line);
    capture_card::logging::notice_when_lines_lost(line);
}

void answer_with_error(const EventSink& sink, const CaptureCardSdkError& error) {
    log_outcome(fmt::format("Firmware update error: {}", debug_form(error)));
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

// Nothing is written when the start-up did not find exactly one card (a
// click queued before the scan's result): the update would pick a card the
// user never chose. The answer repeats what the start-up found, so the window
// leaves its updating state for that message.
void answer_without_update(const EventSink& sink, const NoSingleCard& found) {
    if (const auto* error = std::get_if<CaptureCardSdkError>(&found)) {
        answer_with_error(sink, *error);
        return;
    }
    const auto& state = std::get<constants::CaptureCardState>(found);
    capture_card::logging::info(log_target, "Update request not served: the start-up found {}", debug_form(state));
    post_command(sink, CAPTURE_CARD_STATE, state);
}

void serve_update_request(const StartUp& start_up, const EventSink& sink) {
    const RunningUpdate running;
    if (!running.claimed()) {
        capture_card::logging::info(log_target, "Update request not served: the program is ending");
        return;
    }
    const auto* card = std::get_if<CaptureCard>(&start_up.started);
    if (card == nullptr) {
        answer_with_error(sink, std::get<CaptureCardSdkError>(start_up.started));
        return;
    }
    if (start_up.no_single_card) {
        answer_without_update(sink, *start_up.no_single_card);
        return;
    }
    start_progress_thread(sink);
    const auto result = card->update_firmware();
    if (!result) {
        answer_with_error(sink, result.error());
        return;
    }
    log_outcome(fmt::format("Firmware update success: {}", debug_bool(*result)));
    post_command(sink, FIRMWARE_UPDATE_COMPLETE, *result);
}

}  // namespace

void background_update_thread(UpdateRequestReceiver requests, EventSink sink, WorkerSetup setup) {
    capture_card::logging::info(log_target, "Starting background update thread");
    StartUp start_up{start_capture_card(sink, setup), std::nullopt};
    if (const auto* card = std::get_if<CaptureCard>(&start_up.started)) {
        start_up.no_single_card = report_cards(*card, sink);
    }

    for (;;) {
        const auto request = requests.recv();
        if (!request) {
            // Every sender is gone with the window's state: the window has
            // closed, no request can come, and the program is ending.
            capture_card::logging::info(log_target, "No more update requests: the program ends");
            return;
        }
        serve_update_request(start_up, sink);
    }
}

}  // namespace quistrel::ui
