/*
 * Renders an HdmiInfoError as debug text in one form per kind, naming the integer error's reason.
 */
#include <fmt/format.h>

#include "hdmi/hdmi_info.h"

namespace capture_card {
namespace {

std::string_view int_error_name(IntErrorKind kind) {
    switch (kind) {
        case IntErrorKind::Empty: return "Empty";
        case IntErrorKind::InvalidDigit: return "InvalidDigit";
        case IntErrorKind::PosOverflow: return "PosOverflow";
    }
    // Reached only for a value outside the three named kinds, which a cast into the enum could
    // produce.
    return "Unknown";
}

}  // namespace

std::string debug_text(const HdmiInfoError& error) {
    switch (error.kind()) {
        case HdmiInfoError::Kind::ParseInt:
            return fmt::format("ParseInt({})", int_error_name(error.int_error()));
        case HdmiInfoError::Kind::Utf8:
            // valid_up_to 0 with error_len 2 gives "Utf8(valid_up_to: 0, error_len: 2)".
            if (const auto length = error.error_len()) {
                return fmt::format("Utf8(valid_up_to: {}, error_len: {})", error.valid_up_to(), *length);
            }
            return fmt::format("Utf8(valid_up_to: {}, error_len: none)", error.valid_up_to());
        case HdmiInfoError::Kind::InvalidString:
            return "InvalidString";
    }
    return "Unknown";
}

}  // namespace capture_card
