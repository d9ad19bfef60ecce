// The image rules as the core object applies them: the selected card's
// ids, device type and versions against an image's, under "FW_Overwrite".
#include <fmt/format.h>

#include "core/video_console_core.h"
#include "firmware/firmware_image.h"
#include "firmware/version_rules.h"
#include "hid/hid_device_search.h"

namespace VideoConsoleCore {

using namespace telvoran::firmware;

bool VideoConsoleCoreImp::checkUsbImageVidPid(std::span<const uint8_t> image) {
    const UsbImageIds ids = usbImageIds(image);
    emitBoth(fmt::format("FILE VID: 0x{:04X}  PID: 0x{:04X}", ids.vendorId, ids.productId));
    return usbImageIdsMatchSelection(image);
}

bool VideoConsoleCoreImp::usbImageIdsMatchSelection(std::span<const uint8_t> image) {
    const UsbImageIds ids = usbImageIds(image);
    return ids.productId == g_SelectedPid && ids.vendorId == g_SelectedVid;
}

uint32_t VideoConsoleCoreImp::checkMcuImageVersion(std::string_view fileVersion) {
    return static_cast<uint32_t>(mcuImageFit(m_deviceType, m_mcuFwVersion, fileVersion));
}

bool VideoConsoleCoreImp::compareMcuFwVersion(std::string_view card, std::string_view file) {
    return mcuVersionAllowed(overwritePolicy(setting("FW_Overwrite")), card, file);
}

bool VideoConsoleCoreImp::compareUsbFwVersion(std::string_view card, std::string_view file) {
    return usbVersionAllowed(overwritePolicy(setting("FW_Overwrite")), card, file);
}

} // namespace VideoConsoleCore
