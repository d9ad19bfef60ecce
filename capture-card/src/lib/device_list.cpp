#include "lib/device_list.h"

#include "lib/sdk_functions.h"
#include "log/log.h"

namespace capture_card {

DeviceList::~DeviceList() {
    if (entries_ == nullptr) return;
    if (!sdk_.free_device_list(&entries_, &count_)) {
        logging::error("capture_card", "KOVRSDK_Free_DeviceList failed");
    }
}

}  // namespace capture_card
