#include <chrono>
#include <exception>
#include <thread>

#include "lib/capture_card.h"
#include "lib/device_list.h"
#include "lib/process_state.h"
#include "lib/sdk_functions.h"
#include "lib/sdk_string.h"
#include "lib/shipped_images.h"
#include "lib/selection_lock.h"
#include "lib/wide_path.h"
#include "log/log.h"

namespace capture_card {
namespace {

constexpr std::string_view kTarget = "capture_card";
constexpr auto kUpdatingPollInterval = std::chrono::milliseconds(100);
constexpr std::uint8_t kLowestUsableUsbType = 3;

using Kind = CaptureCardSdkError::Kind;

struct SelectedCard {
    CaptureCardModel model;
    SelectionLock::Guard guard;
};

// The first supported entry the SDK selects, held under the selection lock;
// nothing when no entry could be selected.
Expected<std::optional<SelectedCard>, CaptureCardSdkError> select_first_supported(const SdkFunctions& sdk,
                                                                                   SelectionLock& selection_lock,
                                                                                   const DeviceList& list) {
    for (auto& entry : list.entries()) {
        const auto product_id = sdk_string(entry.productIdText);
        if (!product_id) return product_id.error();
        const auto model = model_for_product_id(*product_id);
        if (!model) continue;
        auto attempt = selection_lock.lock();
        if (attempt.outcome == SelectionLock::Outcome::Broken) return CaptureCardSdkError(Kind::LockSelectingDevice);
        if (!sdk.select_device(&entry)) continue;
        return std::optional<SelectedCard>(SelectedCard{*model, std::move(*attempt.guard)});
    }
    return std::optional<SelectedCard>{};
}

void wait_while_updating(const SdkFunctions& sdk) {
    while (sdk.check_is_firmware_updating() == 1) std::this_thread::sleep_for(kUpdatingPollInterval);
}

// Waits on a thread of its own; false when the wait ended abnormally or its
// thread could not be started.
bool wait_on_own_thread(const SdkFunctions& sdk) {
    std::exception_ptr failure;
    try {
        std::thread waiter([&sdk, &failure] {
            try {
                wait_while_updating(sdk);
            } catch (...) {
                failure = std::current_exception();
            }
        });
        waiter.join();
    } catch (const std::system_error&) {
        return false;
    }
    return failure == nullptr;
}

Expected<bool, CaptureCardSdkError> update_selected_card(const SdkFunctions& sdk, const std::filesystem::path& dir,
                                                         CaptureCardModel model) {
    if (sdk.get_device_usb_type() < kLowestUsableUsbType) return CaptureCardSdkError(Kind::WrongUsbType);
    const auto firmware_file = latest_firmware(model).firmware_file;
    // The image format has no checksum: a cut or damaged image would pass the
    // SDK's rules and be written. Only what was shipped is handed over.
    if (const auto refused = check_shipped_image(dir, firmware_file)) {
        logging::error(kTarget, "Firmware image refused: {}", *refused);
        return CaptureCardSdkError(Kind::SetFirmwarePath);
    }
    const auto image_path = to_wide_nul(dir / firmware_file);
    if (!image_path || !sdk.set_mcu_firmware_file(image_path->c_str())) {
        return CaptureCardSdkError(Kind::SetFirmwarePath);
    }
    FIRMWARE_UPDATE_FAILED.store(false);
    // A refused start sends no report and never sets the updating state, so
    // waiting would find nothing wrong: it is a failure in its own right.
    if (!sdk.start_mcu_firmware_update()) return CaptureCardSdkError(Kind::UpdateFirmware);
    if (!wait_on_own_thread(sdk)) return CaptureCardSdkError(Kind::JoinFirmwareUpdateThread);
    if (FIRMWARE_UPDATE_FAILED.load()) return CaptureCardSdkError(Kind::UpdateFirmware);
    return true;
}

}  // namespace

Expected<bool, CaptureCardSdkError> CaptureCard::update_firmware() const {
    logging::info(kTarget, "Flashing firmware");
    DeviceListEntry* entries = nullptr;
    std::uint16_t count = 0;
    if (!sdk_->scan_device_list(&entries, &count)) return false;
    const DeviceList list(*sdk_, entries, count);

    auto selected = select_first_supported(*sdk_, *selection_lock_, list);
    if (!selected) return selected.error();
    if (!selected->has_value()) return false;
    return update_selected_card(*sdk_, dir_, (*selected)->model);
}

}  // namespace capture_card
