/*
 * Turns the window's commands into changes of the `AppState`. `Delegate::command` offers the
 * command to each known selector in turn through `apply_if_matches`. The first selector whose
 * payload the command carries logs that payload at a fixed level and runs its `apply_*` function,
 * and the `||` chain stops there. The apply functions share the fields `update_phase`,
 * `status_kind`, `sdk_error` and `update_in_flight`. Those that end an update clear
 * `update_in_flight`, and from then on progress commands are dropped.
 */
#include "ui/delegate.h"

#include <type_traits>
#include <variant>

#include <fmt/format.h>

#include "log/log.h"
#include "ui/debug_form.h"
#include "ui/log_target.h"

namespace quistrel::ui {

namespace {

using capture_card::CaptureCardSdkError;
using capture_card::logging::Level;

template <typename Payload>
std::string payload_debug_form(const Payload& payload) {
    // Chosen at compile time: a `bool` payload is shown by `debug_bool`, every other payload type
    // by `debug_form`.
    if constexpr (std::is_same_v<Payload, bool>) {
        return debug_bool(payload);
    } else {
        return debug_form(payload);
    }
}

void apply_firmware_updater_version(AppState& state, const constants::FirmwareVersion& firmware) {
    state.firmware_updater_version = firmware.version;
}

void apply_capture_card_sdk_error(AppState& state, const CaptureCardSdkError& error) {
    state.sdk_error = error;
    state.update_phase = UpdatePhase::Finished;
}

// An update's outcome replaces whatever the start-up scan showed: a click
// during the scan may be answered after the scan's own message.
void apply_firmware_update_error(AppState& state, const CaptureCardSdkError& error) {
    state.update_phase = UpdatePhase::Finished;
    state.sdk_error = error;
    state.status_kind.reset();
    state.update_in_flight = false;
}

void apply_connected(AppState& state, const constants::Connected& card) {
    // Compares against whatever updater version the state holds when the card arrives. For
    // example, card "1.2.3" with updater "1.2.3" and no force marks the phase Finished with
    // UpToDate. Any other case leaves phase and status as they were.
    if (card.firmware.version == state.firmware_updater_version && !state.force_update) {
        state.update_phase = UpdatePhase::Finished;
        state.status_kind = StatusKind::UpToDate;
    }
}

// Without exactly one card no update runs: a click queued before the scan's
// result is answered with the scan's state, which ends the updating phase.
void apply_capture_card_state(AppState& state, const constants::CaptureCardState& card_state) {
    state.capture_card_state = card_state;
    if (const auto* card = std::get_if<constants::Connected>(&card_state)) {
        apply_connected(state, *card);
        return;
    }
    // `MoreThanOneConnected` gives MultipleCards; every other alternative that is not `Connected`
    // gives NoCard.
    state.status_kind = std::holds_alternative<constants::MoreThanOneConnected>(card_state) ? StatusKind::MultipleCards
                                                                                            : StatusKind::NoCard;
    // Only an Updating phase is ended here; a Complete phase keeps its success or failure message.
    if (state.update_phase == UpdatePhase::Updating) state.update_phase = UpdatePhase::Finished;
    state.update_in_flight = false;
}

void apply_firmware_update_complete(AppState& state, const bool& succeeded) {
    // The phase is Complete even on failure. UpdateFailed then outranks any SDK error in the
    // status text, while success clears both so the success message shows.
    state.update_phase = UpdatePhase::Complete;
    if (succeeded) {
        state.status_kind.reset();
        state.sdk_error.reset();
    } else {
        state.status_kind = StatusKind::UpdateFailed;
    }
    state.update_in_flight = false;
}

void apply_firmware_update_progress(AppState& state, const constants::ProgressPercentage& progress) {
    // A progress value arriving after the update ended, or before any was requested, is dropped,
    // so it cannot put the phase back to Updating.
    if (!state.update_in_flight) {
        return;
    }
    state.update_phase = UpdatePhase::Updating;
    // The percentage becomes a fraction for the bar, e.g. 42.5 gives 0.425.
    state.firmware_update_progress = static_cast<double>(progress.percent) / 100.0;
}

template <typename Payload>
bool apply_if_matches(const WindowCommand& command, Selector<Payload> selector, Level level, AppState& state,
                      void (*apply)(AppState&, const Payload&)) {
    // Null when the command carries another selector's payload; the caller then tries the next
    // selector.
    const Payload* payload = command.payload_for(selector);
    if (payload == nullptr) {
        return false;
    }
    // The record reads "NAME: payload" and is written before the state changes.
    capture_card::logging::write(level, log_target, fmt::format("{}: {}", selector.name, payload_debug_form(*payload)));
    apply(state, *payload);
    return true;
}

}  // namespace

// A command with none of these six payloads is neither logged nor applied, and false is returned.
bool Delegate::command(const WindowCommand& command, AppState& state) const {
    return apply_if_matches(command, FIRMWARE_UPDATER_VERSION, Level::Info, state, apply_firmware_updater_version) ||
           apply_if_matches(command, CAPTURE_CARD_SDK_ERROR, Level::Error, state, apply_capture_card_sdk_error) ||
           apply_if_matches(command, FIRMWARE_UPDATE_ERROR, Level::Error, state, apply_firmware_update_error) ||
           apply_if_matches(command, CAPTURE_CARD_STATE, Level::Info, state, apply_capture_card_state) ||
           apply_if_matches(command, FIRMWARE_UPDATE_COMPLETE, Level::Info, state, apply_firmware_update_complete) ||
           apply_if_matches(command, FIRMWARE_UPDATE_PROGRESS, Level::Info, state, apply_firmware_update_progress);
}

}  // namespace quistrel::ui
