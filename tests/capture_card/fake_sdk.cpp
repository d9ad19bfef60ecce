#include "fake_sdk.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace capture_card::testing {
namespace {

char* heap_text(const std::optional<std::string>& text) {
    if (!text) return nullptr;
    auto* copy = new char[text->size() + 1];
    std::memcpy(copy, text->c_str(), text->size() + 1);
    return copy;
}

std::string narrow_path(const KOVRSDK_WCHAR* path) {
    return std::filesystem::path(std::u16string(path)).string();
}

std::vector<FakeUpdateReport> phase_reports(const char* message) {
    std::vector<FakeUpdateReport> reports;
    for (const float percent : {0.0f, 12.5f, 40.0f, 75.0f, 100.0f}) reports.push_back({"Updating", message, percent});
    return reports;
}

}  // namespace

std::vector<FakeUpdateReport> successful_update_reports() {
    auto reports = phase_reports("MCU firmware is updating..");
    for (auto& report : phase_reports("MCU firmware is verifying..")) reports.push_back(report);
    reports.push_back({"UpdateCompleted", "The MCU firmware has been updated, please re-plug the device.", 100});
    return reports;
}

std::vector<FakeUpdateReport> failed_program_step_reports() {
    return {{"Updating", "MCU firmware is updating..", 0},
            {std::nullopt, "MCU Error:Program Fail!", 0},
            {"UpdateFailed", "The firmware update of MCU is failed.", 0}};
}

FakeSdk& FakeSdk::instance() {
    static FakeSdk sdk;
    return sdk;
}

const SdkFunctions& FakeSdk::table() {
    static const SdkFunctions functions{
        init,
        open_device_state_callback,
        open_firmware_update_state_callback,
        scan_device_list,
        select_device,
        get_hdmi_info,
        get_device_usb_type,
        get_mcu_firmware_version,
        free_text,
        free_device_list,
        set_mcu_firmware_file,
        start_mcu_firmware_update,
        check_is_firmware_updating,
    };
    return functions;
}

void FakeSdk::reset() {
    release_update();
    release_scan();
    wait_for_update_thread();
    std::lock_guard lock(mutex_);
    cards.clear();
    init_succeeds = scan_succeeds = accepts_image = start_succeeds = true;
    update_reports = successful_update_reports();
    hold_update = hold_first_scan = select_throws = updating_check_throws = false;
    calls_.clear();
    settings_path_.reset();
    image_path_.reset();
    selected_.reset();
    last_list_ = nullptr;
    lists_outstanding_ = texts_outstanding_ = 0;
    update_started_ = update_released_ = scan_released_ = false;
    device_state_callback_ = nullptr;
    update_state_callback_ = nullptr;
}

void FakeSdk::release_scan() {
    {
        std::lock_guard lock(mutex_);
        scan_released_ = true;
    }
    update_release_.notify_all();
}

void FakeSdk::release_update() {
    {
        std::lock_guard lock(mutex_);
        update_released_ = true;
    }
    update_release_.notify_all();
}

void FakeSdk::wait_for_update_thread() {
    if (update_thread_.joinable()) update_thread_.join();
}

std::vector<std::string> FakeSdk::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::optional<std::string> FakeSdk::settings_path() const {
    std::lock_guard lock(mutex_);
    return settings_path_;
}

std::optional<std::string> FakeSdk::image_path() const {
    std::lock_guard lock(mutex_);
    return image_path_;
}

int FakeSdk::lists_outstanding() const {
    std::lock_guard lock(mutex_);
    return lists_outstanding_;
}

int FakeSdk::texts_outstanding() const {
    std::lock_guard lock(mutex_);
    return texts_outstanding_;
}

DeviceStateInfoCallback FakeSdk::device_state_callback() const { return device_state_callback_; }

DevFwUpdateStateInfoCallback FakeSdk::update_state_callback() const { return update_state_callback_; }

bool FakeSdk::update_started() const {
    std::lock_guard lock(mutex_);
    return update_started_;
}

void FakeSdk::record_call(std::string name) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(name));
}

std::optional<FakeCard> FakeSdk::selected_card() const {
    std::lock_guard lock(mutex_);
    if (!selected_) return std::nullopt;
    return cards[*selected_];
}

void FakeSdk::send_update_report(const FakeUpdateReport& report) const {
    const auto callback = update_state_callback_.load();
    if (callback == nullptr) return;
    DevFwUpdateStateInfo record{};
    record.status = heap_text(report.status);
    record.message = heap_text(report.message);
    record.percent = report.percent;
    callback(&record);
    delete[] record.status;
    delete[] record.message;
}

void FakeSdk::run_update(std::vector<FakeUpdateReport> reports) {
    for (std::size_t index = 0; index < reports.size(); ++index) {
        if (index + 1 == reports.size()) {
            std::unique_lock lock(mutex_);
            update_release_.wait(lock, [this] { return !hold_update || update_released_; });
        }
        send_update_report(reports[index]);
    }
    updating_ = 0;
}

bool FakeSdk::init(const KOVRSDK_WCHAR* settings_path) {
    auto& sdk = instance();
    sdk.record_call("init");
    std::lock_guard lock(sdk.mutex_);
    sdk.settings_path_ = narrow_path(settings_path);
    return sdk.init_succeeds;
}

int FakeSdk::open_device_state_callback(DeviceStateInfoCallback callback) {
    instance().record_call("open_device_state_callback");
    instance().device_state_callback_ = callback;
    return 1;
}

int FakeSdk::open_firmware_update_state_callback(DevFwUpdateStateInfoCallback callback) {
    instance().record_call("open_firmware_update_state_callback");
    instance().update_state_callback_ = callback;
    return 1;
}

bool FakeSdk::scan_device_list(DeviceListEntry** list, uint16_t* count) {
    auto& sdk = instance();
    sdk.record_call("scan_device_list");
    std::unique_lock lock(sdk.mutex_);
    // Bounded, so that a test that forgets the release fails instead of hanging.
    sdk.update_release_.wait_for(lock, std::chrono::seconds(10),
                                 [&sdk] { return !sdk.hold_first_scan || sdk.scan_released_; });
    *list = nullptr;
    *count = 0;
    if (!sdk.scan_succeeds) return false;
    if (sdk.cards.empty()) return true;
    *list = new DeviceListEntry[sdk.cards.size()];
    *count = static_cast<uint16_t>(sdk.cards.size());
    for (std::size_t index = 0; index < sdk.cards.size(); ++index) {
        const auto& card = sdk.cards[index];
        (*list)[index] = {heap_text(card.name), heap_text(card.serial), heap_text(card.product_id),
                          heap_text(card.vendor_id)};
    }
    ++sdk.lists_outstanding_;
    sdk.last_list_ = *list;
    return true;
}

bool FakeSdk::select_device(DeviceListEntry* entry) {
    auto& sdk = instance();
    sdk.record_call("select_device");
    if (sdk.select_throws) throw std::runtime_error("selection broke down");
    std::lock_guard lock(sdk.mutex_);
    if (sdk.last_list_ == nullptr || entry < sdk.last_list_ || entry >= sdk.last_list_ + sdk.cards.size()) {
        return false;
    }
    const auto index = static_cast<std::size_t>(entry - sdk.last_list_);
    if (!sdk.cards[index].selectable) return false;
    sdk.selected_ = index;
    return true;
}

bool FakeSdk::get_hdmi_info() {
    auto& sdk = instance();
    sdk.record_call("get_hdmi_info");
    const auto card = sdk.selected_card();
    if (!card || !card->hdmi_query_succeeds) return false;
    const auto callback = sdk.device_state_callback_.load();
    if (card->hdmi_text && callback != nullptr) {
        DeviceStateInfo record{};
        record.info = heap_text(card->hdmi_text);
        callback(&record);
        delete[] record.info;
    }
    return true;
}

uint8_t FakeSdk::get_device_usb_type() {
    auto& sdk = instance();
    sdk.record_call("get_device_usb_type");
    const auto card = sdk.selected_card();
    return card ? card->usb_type : 0;
}

char* FakeSdk::get_mcu_firmware_version() {
    auto& sdk = instance();
    sdk.record_call("get_mcu_firmware_version");
    const auto card = sdk.selected_card();
    if (!card || !card->mcu_version) return nullptr;
    std::lock_guard lock(sdk.mutex_);
    ++sdk.texts_outstanding_;
    return heap_text(card->mcu_version);
}

bool FakeSdk::free_text(char** text) {
    auto& sdk = instance();
    sdk.record_call("free_text");
    if (*text != nullptr) {
        std::lock_guard lock(sdk.mutex_);
        --sdk.texts_outstanding_;
    }
    delete[] *text;
    *text = nullptr;
    return true;
}

bool FakeSdk::free_device_list(DeviceListEntry** list, uint16_t* count) {
    auto& sdk = instance();
    sdk.record_call("free_device_list");
    if (*list != nullptr) {
        for (uint16_t index = 0; index < *count; ++index) {
            auto& entry = (*list)[index];
            for (char* text : {entry.deviceName, entry.serialNumber, entry.productIdText, entry.vendorIdText}) {
                delete[] text;
            }
        }
        {
            std::lock_guard lock(sdk.mutex_);
            --sdk.lists_outstanding_;
            if (sdk.last_list_ == *list) sdk.last_list_ = nullptr;
        }
        delete[] *list;
    }
    *list = nullptr;
    *count = 0;
    return true;
}

bool FakeSdk::set_mcu_firmware_file(const KOVRSDK_WCHAR* path) {
    auto& sdk = instance();
    sdk.record_call("set_mcu_firmware_file");
    const auto narrow = narrow_path(path);
    {
        std::lock_guard lock(sdk.mutex_);
        sdk.image_path_ = narrow;
    }
    DevFwUpdateStateInfo record{};
    record.mcuFileText = heap_text(std::optional<std::string>("0e.07.80.0202ff"));
    if (const auto callback = sdk.update_state_callback_.load()) callback(&record);
    delete[] record.mcuFileText;
    return sdk.accepts_image && sdk.selected_card() && std::filesystem::is_regular_file(narrow);
}

bool FakeSdk::start_mcu_firmware_update() {
    auto& sdk = instance();
    sdk.record_call("start_mcu_firmware_update");
    if (!sdk.start_succeeds || !sdk.image_path() || sdk.updating_ != 0) return false;
    {
        std::lock_guard lock(sdk.mutex_);
        sdk.update_started_ = true;
    }
    sdk.updating_ = 1;
    sdk.send_update_report({"Updating initialization", std::nullopt, 0});
    sdk.wait_for_update_thread();
    sdk.update_thread_ = std::thread(&FakeSdk::run_update, &sdk, sdk.update_reports);
    return true;
}

int FakeSdk::check_is_firmware_updating() {
    auto& sdk = instance();
    sdk.record_call("check_is_firmware_updating");
    if (sdk.updating_check_throws) throw std::runtime_error("updating check broke down");
    return sdk.updating_;
}

}  // namespace capture_card::testing
