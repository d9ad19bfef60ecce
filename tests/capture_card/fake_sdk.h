#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lib/sdk_functions.h"

namespace capture_card::testing {

// "[HDMI_info]" and 24 blank-separated pairs, as the SDK sends it.
inline constexpr const char* kSdkHdmiText =
    "[HDMI_info] 01 00 12 34 ff fe 0a 05 00 01 02 03 01 ff 00 01 00 00 00 00 00 00 00 00";

// One card as the SDK would list it. A text set to nullopt comes as a null
// pointer.
struct FakeCard {
    std::optional<std::string> product_id = "2700";
    std::optional<std::string> vendor_id = "ABCD";
    std::optional<std::string> name = "Orvalt capture card";
    std::optional<std::string> serial = "SN0001";
    std::optional<std::string> mcu_version = "0e.07.80.0201ff";
    // Sent through the device-state callback during the HDMI query; nullopt
    // makes the query succeed without sending a text.
    std::optional<std::string> hdmi_text = kSdkHdmiText;
    bool hdmi_query_succeeds = true;
    bool selectable = true;
    std::uint8_t usb_type = 3;
};

// A firmware-update-state record; empty texts come as null pointers.
struct FakeUpdateReport {
    std::optional<std::string> status;
    std::optional<std::string> message;
    float percent = 0;
};

// What the SDK's update thread reports for a whole successful update.
std::vector<FakeUpdateReport> successful_update_reports();
// A step that fails: its "MCU Error:" record, then the failed result.
std::vector<FakeUpdateReport> failed_program_step_reports();

// A fake of the SDK's plain functions: a card list, selection, the HDMI text
// through the device-state callback, the USB type, the version text, the
// image file, and an update thread that sends records and holds the updating
// state until it has sent them all. One process-wide instance, as the SDK is.
class FakeSdk {
public:
    static FakeSdk& instance();
    static const SdkFunctions& table();

    // Waits for a running update thread, then forgets cards, settings and
    // observations.
    void reset();

    // What the SDK will do; set before the binding is called.
    std::vector<FakeCard> cards;
    bool init_succeeds = true;
    bool scan_succeeds = true;
    bool accepts_image = true;
    bool start_succeeds = true;
    std::vector<FakeUpdateReport> update_reports = successful_update_reports();
    // The update thread waits for release_update() before its last report.
    bool hold_update = false;
    // The first scan waits for release_scan(), as a slow start-up scan would.
    bool hold_first_scan = false;
    // Faults no real SDK produces, to see how the binding ends abnormally.
    bool select_throws = false;
    bool updating_check_throws = false;

    void release_update();
    void release_scan();
    void wait_for_update_thread();

    // What the binding did.
    std::vector<std::string> calls() const;
    std::optional<std::string> settings_path() const;
    std::optional<std::string> image_path() const;
    int lists_outstanding() const;
    int texts_outstanding() const;
    DeviceStateInfoCallback device_state_callback() const;
    DevFwUpdateStateInfoCallback update_state_callback() const;
    bool update_started() const;

private:
    FakeSdk() = default;

    static bool init(const KOVRSDK_WCHAR* settings_path);
    static int open_device_state_callback(DeviceStateInfoCallback callback);
    static int open_firmware_update_state_callback(DevFwUpdateStateInfoCallback callback);
    static bool scan_device_list(DeviceListEntry** list, uint16_t* count);
    static bool select_device(DeviceListEntry* entry);
    static bool get_hdmi_info();
    static uint8_t get_device_usb_type();
    static char* get_mcu_firmware_version();
    static bool free_text(char** text);
    static bool free_device_list(DeviceListEntry** list, uint16_t* count);
    static bool set_mcu_firmware_file(const KOVRSDK_WCHAR* path);
    static bool start_mcu_firmware_update();
    static int check_is_firmware_updating();

    void record_call(std::string name);
    std::optional<FakeCard> selected_card() const;
    void send_update_report(const FakeUpdateReport& report) const;
    void run_update(std::vector<FakeUpdateReport> reports);

    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    std::optional<std::string> settings_path_;
    std::optional<std::string> image_path_;
    std::optional<std::size_t> selected_;
    const DeviceListEntry* last_list_ = nullptr;
    int lists_outstanding_ = 0;
    int texts_outstanding_ = 0;
    bool update_started_ = false;
    bool update_released_ = false;
    bool scan_released_ = false;
    std::condition_variable update_release_;
    std::atomic<DeviceStateInfoCallback> device_state_callback_{nullptr};
    std::atomic<DevFwUpdateStateInfoCallback> update_state_callback_{nullptr};
    std::atomic<int> updating_{0};
    std::thread update_thread_;
};

inline FakeSdk& fake_sdk() { return FakeSdk::instance(); }

}  // namespace capture_card::testing
