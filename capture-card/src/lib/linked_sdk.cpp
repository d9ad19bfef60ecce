#include "lib/capture_card.h"
#include "lib/sdk_functions.h"

namespace capture_card {

const SdkFunctions& linked_sdk_functions() {
    static const SdkFunctions functions{
        KOVRSDK_Init,
        KOVRSDK_Open_CB_Device_StateInfo,
        KOVRSDK_Open_CB_DevFwUpdate_StateInfo,
        KOVRSDK_Scan_DeviceList,
        KOVRSDK_Select_Device,
        KOVRSDK_Get_HDMI_Info,
        KOVRSDK_Get_Device_USBType,
        KOVRSDK_Get_MCU_FW_Ver,
        KOVRSDK_Free_PeCHAR,
        KOVRSDK_Free_DeviceList,
        KOVRSDK_Set_MCU_BinFile,
        KOVRSDK_Start_MCU_FwUpdate,
        KOVRSDK_Check_IsFirmwareUpdating,
    };
    return functions;
}

Expected<CaptureCard, CaptureCardSdkError> CaptureCard::create(std::optional<std::filesystem::path> dir) {
    return create(std::move(dir), linked_sdk_functions());
}

}  // namespace capture_card
