#include "lib/capture_card_sdk_error.h"

namespace capture_card {
namespace {

std::string_view kind_name(CaptureCardSdkError::Kind kind) {
    using SdkKind = CaptureCardSdkError::Kind;
    switch (kind) {
        case SdkKind::EncodeModulePath: return "EncodeModulePath";
        case SdkKind::Initialize: return "Initialize";
        case SdkKind::ScanDeviceList: return "ScanDeviceList";
        case SdkKind::SelectDevice: return "SelectDevice";
        case SdkKind::GetHdmiInfo: return "GetHdmiInfo";
        case SdkKind::ParseHdmiInfo: return "ParseHdmiInfo";
        case SdkKind::SdkStringIsNull: return "SdkStringIsNull";
        case SdkKind::LockSelectingDevice: return "LockSelectingDevice";
        case SdkKind::UpdateFirmware: return "UpdateFirmware";
        case SdkKind::JoinFirmwareUpdateThread: return "JoinFirmwareUpdateThread";
        case SdkKind::SetFirmwarePath: return "SetFirmwarePath";
        case SdkKind::WrongUsbType: return "WrongUsbType";
        case SdkKind::ConfigFileIsMissing: return "ConfigFileIsMissing";
    }
    return "Unknown";
}

}  // namespace

std::string debug_text(const CaptureCardSdkError& error) {
    if (error.kind() == CaptureCardSdkError::Kind::ParseHdmiInfo) {
        return fmt::format("ParseHdmiInfo({})", debug_text(error.hdmi_info_error()));
    }
    return std::string(kind_name(error.kind()));
}

}  // namespace capture_card
