#include "lib/capture_card_sdk_error.h"

namespace capture_card {
namespace {

std::string_view kind_name(CaptureCardSdkError::Kind kind) {
    using Kind = CaptureCardSdkError::Kind;
    switch (kind) {
        case Kind::EncodeModulePath: return "EncodeModulePath";
        case Kind::Initialize: return "Initialize";
        case Kind::ScanDeviceList: return "ScanDeviceList";
        case Kind::SelectDevice: return "SelectDevice";
        case Kind::GetHdmiInfo: return "GetHdmiInfo";
        case Kind::ParseHdmiInfo: return "ParseHdmiInfo";
        case Kind::SdkStringIsNull: return "SdkStringIsNull";
        case Kind::LockSelectingDevice: return "LockSelectingDevice";
        case Kind::UpdateFirmware: return "UpdateFirmware";
        case Kind::JoinFirmwareUpdateThread: return "JoinFirmwareUpdateThread";
        case Kind::SetFirmwarePath: return "SetFirmwarePath";
        case Kind::WrongUsbType: return "WrongUsbType";
        case Kind::ConfigFileIsMissing: return "ConfigFileIsMissing";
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
