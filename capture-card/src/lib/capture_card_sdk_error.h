#pragma once

#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "hdmi/hdmi_info.h"

namespace capture_card {

// The binding's error value. Plain and copyable; only ParseHdmiInfo carries
// a detail, the parse failure of the card's HDMI text.
class CaptureCardSdkError {
public:
    enum class Kind : std::uint8_t {
        EncodeModulePath,
        Initialize,
        ScanDeviceList,
        SelectDevice,
        GetHdmiInfo,
        ParseHdmiInfo,
        SdkStringIsNull,
        LockSelectingDevice,
        UpdateFirmware,
        JoinFirmwareUpdateThread,
        SetFirmwarePath,
        WrongUsbType,
        ConfigFileIsMissing,
    };

    // From a bare kind; ParseHdmiInfo made this way carries InvalidString.
    CaptureCardSdkError(Kind kind) : kind_(kind) {}
    // ParseHdmiInfo with the parse failure.
    CaptureCardSdkError(HdmiInfoError parse_error)
        : kind_(Kind::ParseHdmiInfo), parse_error_(parse_error) {}

    Kind kind() const { return kind_; }
    // Meaningful for ParseHdmiInfo only.
    const HdmiInfoError& hdmi_info_error() const { return parse_error_; }

    bool operator==(const CaptureCardSdkError&) const = default;

private:
    Kind kind_;
    HdmiInfoError parse_error_ = HdmiInfoError::invalid_string();
};

// The variant's name, e.g. "WrongUsbType"; ParseHdmiInfo is followed by the
// parse failure's debug text in parentheses: "ParseHdmiInfo(ParseInt(InvalidDigit))".
std::string debug_text(const CaptureCardSdkError& error);

}  // namespace capture_card

template <>
struct fmt::formatter<capture_card::CaptureCardSdkError> : fmt::formatter<std::string_view> {
    template <typename FormatContext>
    auto format(const capture_card::CaptureCardSdkError& error, FormatContext& context) const {
        return fmt::formatter<std::string_view>::format(capture_card::debug_text(error), context);
    }
};
