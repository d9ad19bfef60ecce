#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "constants/command_payloads.h"
#include "lib/capture_card_sdk_error.h"

namespace quistrel::ui {

// Names one window command and the payload type it carries.
template <typename Payload>
struct Selector {
    std::string_view id;    // what the command is known by, e.g. when a post fails
    std::string_view name;  // how log lines name it
};

inline constexpr Selector<constants::FirmwareVersion> FIRMWARE_UPDATER_VERSION{
    "firmware_updater_version", "FIRMWARE_UPDATER_VERSION"};
inline constexpr Selector<capture_card::CaptureCardSdkError> CAPTURE_CARD_SDK_ERROR{
    "capture_card_sdk_error", "CAPTURE_CARD_SDK_ERROR"};
inline constexpr Selector<capture_card::CaptureCardSdkError> FIRMWARE_UPDATE_ERROR{
    "firmware_update_error", "FIRMWARE_UPDATE_ERROR"};
inline constexpr Selector<constants::CaptureCardState> CAPTURE_CARD_STATE{
    "capture_card_state", "CAPTURE_CARD_STATE"};
inline constexpr Selector<bool> FIRMWARE_UPDATE_COMPLETE{
    "firmware_update_complete", "FIRMWARE_UPDATE_COMPLETE"};
inline constexpr Selector<constants::ProgressPercentage> FIRMWARE_UPDATE_PROGRESS{
    "firmware_update_progress", "FIRMWARE_UPDATE_PROGRESS"};

// A command on its way to the window: an id and, for the commands above, the
// payload its selector names.
class WindowCommand {
public:
    template <typename Payload>
    WindowCommand(Selector<Payload> selector, std::type_identity_t<Payload> payload)
        : id_(selector.id), payload_(std::in_place_type<Payload>, std::move(payload)) {}

    // A command without a payload, such as one of the toolkit's own.
    explicit WindowCommand(std::string id) : id_(std::move(id)) {}

    const std::string& id() const { return id_; }

    // The payload when this is the selector's command, else null.
    template <typename Payload>
    const Payload* payload_for(Selector<Payload> selector) const {
        if (id_ != selector.id) {
            return nullptr;
        }
        return std::get_if<Payload>(&payload_);
    }

private:
    using Payload = std::variant<std::monostate, constants::FirmwareVersion, capture_card::CaptureCardSdkError,
                                 constants::CaptureCardState, bool, constants::ProgressPercentage>;

    std::string id_;
    Payload payload_;
};

}  // namespace quistrel::ui
