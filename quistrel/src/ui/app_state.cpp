/*
 * Builds the window's state and answers what the window asks of it: whether anything shown
 * changed, whether it may close, and whether the progress bar, Update button and support link
 * appear.
 */
#include "ui/app_state.h"

#include <bit>
#include <utility>
#include <variant>

namespace quistrel::ui {

AppState::AppState(UpdateRequestSender request_sender, bool force, SharedRichText support_link)
    : update_request_tx(std::move(request_sender)), cs_text(std::move(support_link)), force_update(force) {}

bool AppState::same(const AppState& other) const {
    // Comparing the bits rather than the values makes a NaN progress equal to itself, where ==
    // would call every redraw needed, and tells 0.0 from -0.0.
    return capture_card_state == other.capture_card_state && update_phase == other.update_phase &&
           firmware_updater_version == other.firmware_updater_version &&
           std::bit_cast<std::uint64_t>(firmware_update_progress) ==
               std::bit_cast<std::uint64_t>(other.firmware_update_progress) &&
           status_kind == other.status_kind && cs_text == other.cs_text;
}

bool AppState::closing_allowed() const {
    return !update_in_flight && update_phase != UpdatePhase::Updating;
}

bool is_updating(const AppState& state) {
    return state.update_phase == UpdatePhase::Updating;
}

// With two cards the update would pick one the user never chose: the button
// goes as it does with no card.
bool shows_update_button(const AppState& state) {
    // No scan answer yet (nullopt) counts as a single card, so the button shows until
    // MoreThanOneConnected or NoDeviceFound arrives.
    const bool no_single_card = state.capture_card_state.has_value() &&
                                !std::holds_alternative<constants::Connected>(*state.capture_card_state);
    return state.update_phase == UpdatePhase::Idle && !no_single_card;
}

bool shows_support_link(const AppState& state) {
    return state.status_kind.has_value() || state.sdk_error.has_value();
}

}  // namespace quistrel::ui
