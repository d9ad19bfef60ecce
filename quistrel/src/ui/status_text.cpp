/*
 * Chooses the status area's one message from the state. A set `status_kind` wins with its fixed
 * text. Otherwise an SDK error gives its user text, or nothing when its kind has none. Otherwise a
 * Complete phase gives the success message.
 */
#include "ui/status_text.h"

namespace quistrel::ui {

namespace {

using ErrorKind = capture_card::CaptureCardSdkError::Kind;

std::string_view status_kind_text(StatusKind kind) {
    switch (kind) {
    case StatusKind::UpdateFailed:
        return "Error: Unable to update firmware.";
    case StatusKind::UpToDate:
        return "The Orvalt capture card firmware is up to date.";
    case StatusKind::NoCard:
        return "No supported Orvalt capture card found.";
    case StatusKind::MultipleCards:
        return "Multiple supported Orvalt capture cards are currently connected. Please connect only one and "
               "disconnect the others to continue.";
    }
    // Reached only with a value outside the enumerators; `status_text` then returns an empty
    // string.
    return {};
}

std::optional<std::string_view> sdk_error_text(const capture_card::CaptureCardSdkError& error) {
    switch (error.kind()) {
    case ErrorKind::Initialize:
        return "Error: Failed to initialize the device.";
    case ErrorKind::UpdateFirmware:
        return "Error: The firmware update failed. Please try again or contact Customer Support.";
    case ErrorKind::SetFirmwarePath:
        return "Error: Could not load the firmware update file. Please make sure to fully extract all files of the "
               "updater and try again, or contact Customer Support.";
    case ErrorKind::WrongUsbType:
        return "Error: Please connect the capture card to a USB 3 or higher port to continue.";
    case ErrorKind::ConfigFileIsMissing:
        return "Error: The configuration file is missing. Please make sure to fully extract all files of the "
               "updater and try again, or contact Customer Support.";
    // Every other error kind has no user text and is left to the log.
    default:
        return std::nullopt;
    }
}

}  // namespace

std::optional<std::string> status_text(const AppState& state) {
    if (state.status_kind) {
        return std::string(status_kind_text(*state.status_kind));
    }
    if (state.sdk_error) {
        if (const auto text = sdk_error_text(*state.sdk_error)) {
            return std::string(*text);
        }
        // An SDK error without text still hides the success message: nothing is shown.
        return std::nullopt;
    }
    // Reached only with neither status nor error, as after a successful update, which clears both.
    if (state.update_phase == UpdatePhase::Complete) {
        return std::string(update_success_message);
    }
    return std::nullopt;
}

}  // namespace quistrel::ui
