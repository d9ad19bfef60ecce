#include "lib/capture_card.h"

#include "hdmi/hdmi_info_parser.h"
#include "lib/device_list.h"
#include "lib/process_state.h"
#include "lib/sdk_callbacks.h"
#include "lib/sdk_functions.h"
#include "lib/sdk_string.h"
#include "lib/selection_lock.h"
#include "lib/versions.h"
#include "lib/wide_path.h"
#include "lib/log_target.h"
#include "log/log.h"

namespace capture_card {
namespace {

constexpr std::string_view kSettingsFileName = "setting.cfg";
// What a card reports when its microcontroller holds no readable version.
constexpr std::string_view kBlankVersion = "ff.ff.ff.ffffff";

using Kind = CaptureCardSdkError::Kind;

// A text the SDK allocated, handed back to it however the reader leaves.
class SdkText {
public:
    SdkText(const SdkFunctions& sdk, char* text) : sdk_(sdk), text_(text) {}
    ~SdkText() {
        if (text_ != nullptr) sdk_.free_text(&text_);
    }
    SdkText(const SdkText&) = delete;
    SdkText& operator=(const SdkText&) = delete;

    const char* get() const { return text_; }

private:
    const SdkFunctions& sdk_;
    char* text_;
};

bool is_update_available(std::string_view updater_version, std::string_view current_version) {
    return compare_versions(updater_version, current_version) == VersionOrder::Newer ||
           current_version == kBlankVersion;
}

// Why a card was left out of the list, or nothing when it was read.
std::optional<CaptureCardSdkError> read_selected_card(const SdkFunctions& sdk, CaptureCardInfo& card) {
    if (!sdk.get_hdmi_info()) return Kind::GetHdmiInfo;
    auto hdmi_info = parse_hdmi_info(HDMI_INFO);
    if (!hdmi_info) return CaptureCardSdkError(hdmi_info.error());
    card.hdmi_info = *hdmi_info;
    card.usb_type = sdk.get_device_usb_type();
    const SdkText version(sdk, sdk.get_mcu_firmware_version());
    if (version.get() == nullptr) return Kind::SdkStringIsNull;
    card.current_version = version.get();
    return std::nullopt;
}

std::optional<CaptureCardSdkError> copy_entry_texts(const DeviceListEntry& entry, CaptureCardInfo& card) {
    for (auto [text, field] : {std::pair{entry.serialNumber, &card.serial},
                               std::pair{entry.deviceName, &card.device_name},
                               std::pair{entry.productIdText, &card.model_id},
                               std::pair{entry.vendorIdText, &card.vendor_id}}) {
        auto copy = sdk_string(text);
        if (!copy) return copy.error();
        *field = std::move(*copy);
    }
    return std::nullopt;
}

}  // namespace

CaptureCard::CaptureCard(std::filesystem::path dir, const SdkFunctions& sdk)
    : dir_(std::move(dir)), sdk_(&sdk), selection_lock_(std::make_shared<SelectionLock>()) {}

Expected<CaptureCard, CaptureCardSdkError> CaptureCard::create(std::optional<std::filesystem::path> dir,
                                                               const SdkFunctions& sdk) {
    bool expected_clear = false;
    if (!INITIALIZED.compare_exchange_strong(expected_clear, true)) return CaptureCardSdkError(Kind::Initialize);
    if (!dir) return CaptureCardSdkError(Kind::EncodeModulePath);
    const auto settings_path = *dir / kSettingsFileName;
    const auto wide_settings_path = to_wide_nul(settings_path);
    if (!wide_settings_path) return CaptureCardSdkError(Kind::EncodeModulePath);
    logging::debug(kTarget, "Capture card settings path {}", settings_path.native());

    const bool initialized = sdk.init(wide_settings_path->c_str());
    // Registered whatever the start-up gave: the SDK reports through them even
    // when it refused to start.
    sdk.open_device_state_callback(on_device_state);
    sdk.open_firmware_update_state_callback(on_firmware_update_state);
    if (!initialized) return CaptureCardSdkError(Kind::Initialize);
    return CaptureCard(std::move(*dir), sdk);
}

Expected<std::vector<CaptureCardInfo>, CaptureCardSdkError> CaptureCard::enumerate() const {
    logging::info(kTarget, "Enumerating capture cards");
    DeviceListEntry* entries = nullptr;
    std::uint16_t count = 0;
    if (!sdk_->scan_device_list(&entries, &count)) return CaptureCardSdkError(Kind::ScanDeviceList);
    const DeviceList list(*sdk_, entries, count);

    std::vector<CaptureCardInfo> cards;
    for (auto& entry : list.entries()) {
        const auto product_id = sdk_string(entry.productIdText);
        if (!product_id) return product_id.error();
        const auto model = model_for_product_id(*product_id);
        if (!model) continue;

        auto attempt = selection_lock_->try_lock();
        if (attempt.outcome == SelectionLock::Outcome::Busy) return std::vector<CaptureCardInfo>{};
        if (attempt.outcome == SelectionLock::Outcome::Broken) return CaptureCardSdkError(Kind::LockSelectingDevice);
        if (!sdk_->select_device(&entry)) return CaptureCardSdkError(Kind::SelectDevice);

        CaptureCardInfo card{};
        card.model = *model;
        if (const auto skipped = read_selected_card(*sdk_, card)) {
            logging::error(kTarget, "{}", debug_text(*skipped));
            continue;
        }
        const auto firmware = latest_firmware(*model);
        card.firmware_file = firmware.firmware_file;
        card.update_available = is_update_available(firmware.version, card.current_version);
        if (const auto missing = copy_entry_texts(entry, card)) return *missing;
        cards.push_back(std::move(card));
    }
    return cards;
}

}  // namespace capture_card
