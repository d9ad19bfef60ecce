#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "constants/command_payloads.h"
#include "lib/capture_card_sdk_error.h"
#include "ui/rich_text.h"
#include "ui/update_request_channel.h"

namespace quistrel::ui {

// Where the update flow stands. Nothing leads back to Idle, so the update can
// be requested once per run.
enum class UpdatePhase : std::uint8_t {
    Idle,      // no update requested yet
    Updating,  // update requested or progress arriving
    Complete,  // the update call returned a result
    Finished,  // nothing more to do: the card is up to date or an error arrived
};

// A fixed message of the status area.
enum class StatusKind : std::uint8_t { UpdateFailed, UpToDate, NoCard, MultipleCards };

// Everything the window shows. Lives on the window's thread; the worker
// threads change it only through window commands.
struct AppState {
    AppState(UpdateRequestSender request_sender, bool force, SharedRichText support_link);

    UpdateRequestSender update_request_tx;
    // The version of the image shipped for the connected card's model.
    std::string firmware_updater_version;
    std::optional<constants::CaptureCardState> capture_card_state;
    std::optional<capture_card::CaptureCardSdkError> sdk_error;
    SharedRichText cs_text;
    double firmware_update_progress = 0.0;  // 0..1
    bool force_update = false;
    UpdatePhase update_phase = UpdatePhase::Idle;
    std::optional<StatusKind> status_kind;
    // From the moment an update request is sent until its answer (completion
    // or update error) arrives. Progress counts only while this is set, so a
    // late progress value cannot bring back a finished update.
    bool update_in_flight = false;

    // Whether the window must be redrawn: the request sender, the last error,
    // the force switch and the in-flight flag are not shown and not compared;
    // the progress is compared bit for bit, the support link by identity.
    bool same(const AppState& other) const;

    // Exit, the close icon and a close by the window manager are ignored while
    // an update is requested or running, so the card is never left half-written.
    bool closing_allowed() const;
};

// The progress bar is shown.
bool is_updating(const AppState& state);
// The Update button is shown: nothing requested yet, and the scan has not
// (yet) found anything but exactly one card.
bool shows_update_button(const AppState& state);
// The support link follows every status text but the success message.
bool shows_support_link(const AppState& state);

}  // namespace quistrel::ui
