#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/expected.h"
#include "hdmi/hdmi_info.h"
#include "lib/capture_card_sdk_error.h"
#include "lib/progress_channel.h"

namespace capture_card {

struct SdkFunctions;
class SelectionLock;

enum class CaptureCardModel : std::uint8_t { TARN, PELL };

// "TARN" or "PELL".
std::string_view model_name(CaptureCardModel model);

// The firmware the updater carries for a model: its version text (in the form
// of the card's microcontroller version text) and the image's file name,
// expected in the directory given to CaptureCard::create.
struct UpdaterFirmware {
    std::string_view version;
    std::string_view firmware_file;
};

UpdaterFirmware latest_firmware(CaptureCardModel model);

// The model of an SDK device-list entry, chosen by its product-id text;
// absent for cards the updater does not support.
std::optional<CaptureCardModel> model_for_product_id(std::string_view product_id);

// One supported card as enumerate found it. Texts are the SDK's bytes as they
// came (a device name need not be UTF-8).
struct CaptureCardInfo {
    std::string device_name;
    std::string serial;
    std::string model_id;
    std::string vendor_id;
    std::string current_version;
    std::string firmware_file;
    CaptureCardModel model;
    HdmiInfo hdmi_info;
    bool update_available;
    std::uint8_t usb_type;
};

// The updater's handle on the SDK. Copies share one selection lock, which
// serialises choosing a card and all work with the chosen card.
class CaptureCard {
public:
    // Starts the SDK once per process with "setting.cfg" in dir and registers
    // the binding's callbacks. Every later call fails with Initialize, also
    // after a first call that failed. Uses the linked SDK.
    static Expected<CaptureCard, CaptureCardSdkError> create(std::optional<std::filesystem::path> dir);
    // The same with the SDK behind the given table, which must outlive the handle.
    static Expected<CaptureCard, CaptureCardSdkError> create(std::optional<std::filesystem::path> dir,
                                                             const SdkFunctions& sdk);

    // The supported cards in the SDK's order. A card whose HDMI information
    // or version cannot be read is left out (and logged). Empty when another
    // thread is working with a card.
    Expected<std::vector<CaptureCardInfo>, CaptureCardSdkError> enumerate() const;

    // Writes the model's image to the first supported card that can be
    // selected and waits for the end: true when the update ran to its end
    // without a failure report, false when no update was started because no
    // card was found or selected.
    Expected<bool, CaptureCardSdkError> update_firmware() const;

    const std::filesystem::path& dir() const { return dir_; }

private:
    CaptureCard(std::filesystem::path dir, const SdkFunctions& sdk);

    std::filesystem::path dir_;
    const SdkFunctions* sdk_;
    std::shared_ptr<SelectionLock> selection_lock_;
};

}  // namespace capture_card
