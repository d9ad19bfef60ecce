#pragma once

#include <telvoran/telvoran.h>

namespace capture_card {

// The SDK functions the binding uses. The program fills it from the linked
// SDK (linked_sdk_functions); tests may put a fake SDK behind it.
struct SdkFunctions {
    bool (*init)(const KOVRSDK_WCHAR* settings_path);
    int (*open_device_state_callback)(DeviceStateInfoCallback callback);
    int (*open_firmware_update_state_callback)(DevFwUpdateStateInfoCallback callback);
    bool (*scan_device_list)(DeviceListEntry** list, uint16_t* count);
    bool (*select_device)(DeviceListEntry* entry);
    bool (*get_hdmi_info)();
    uint8_t (*get_device_usb_type)();
    char* (*get_mcu_firmware_version)();
    bool (*free_text)(char** text);
    bool (*free_device_list)(DeviceListEntry** list, uint16_t* count);
    bool (*set_mcu_firmware_file)(const KOVRSDK_WCHAR* path);
    bool (*start_mcu_firmware_update)();
    int (*check_is_firmware_updating)();
};

// The table of the Telvoran library the program is linked with. Defined in a
// file of its own so that programs which only use a fake table do not need
// the SDK's symbols.
const SdkFunctions& linked_sdk_functions();

}  // namespace capture_card
