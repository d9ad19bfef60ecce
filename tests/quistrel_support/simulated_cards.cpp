#include "simulated_cards.h"

#include <algorithm>
#include <chrono>
#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "fake_sdk.h"
#include "shipped_images_record.h"
#include "lib/process_state.h"
#include "lib/progress_channel.h"
#include "ui/background_update_thread.h"

namespace quistrel::ui::testing {
namespace {

using capture_card::testing::fake_sdk;
using capture_card::testing::FakeCard;
using capture_card::testing::FakeSdk;

constexpr auto kPatience = std::chrono::seconds(10);

std::filesystem::path fresh_folder() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("quistrel_") + test->test_suite_name() + "_" + test->name() + "_" +
                       std::to_string(::getpid());
    std::replace(name.begin(), name.end(), '/', '_');
    auto folder = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

void drain_progress_channel() {
    while (capture_card::progress_receiver().try_recv()) {
    }
}

std::size_t count_records(const capture_card::logging::RecordCapture& log, std::string_view target,
                          std::string_view prefix) {
    const auto records = log.records_for(target);
    return static_cast<std::size_t>(std::count_if(records.begin(), records.end(), [prefix](const auto& record) {
        return record.message.starts_with(prefix);
    }));
}

}  // namespace

std::string shipped_version(CaptureCardModel model) {
    return std::string(capture_card::latest_firmware(model).version);
}

std::string version_below_shipped(CaptureCardModel model) {
    return model == CaptureCardModel::TARN ? "0e.07.80.0201ff" : "0d.04.80.0001ff";
}

SimulatedCards::SimulatedCards() : folder_(fresh_folder()) {
    fake_sdk().reset();
    capture_card::INITIALIZED = false;
    capture_card::FIRMWARE_UPDATE_FAILED = false;
    drain_progress_channel();
    for (const auto model : {CaptureCardModel::TARN, CaptureCardModel::PELL}) {
        std::ofstream(folder_ / capture_card::latest_firmware(model).firmware_file) << "image";
    }
    capture_card::testing::record_shipped_images(
        folder_, {capture_card::latest_firmware(CaptureCardModel::TARN).firmware_file,
                  capture_card::latest_firmware(CaptureCardModel::PELL).firmware_file});
    std::ofstream(folder_ / "setting.cfg") << "[Log]\n";
}

SimulatedCards::~SimulatedCards() {
    fake_sdk().reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

void SimulatedCards::attach(CaptureCardModel model, std::optional<std::string> version) {
    FakeCard card;
    card.product_id = model == CaptureCardModel::TARN ? "2700" : "2701";
    card.serial = "SN" + std::to_string(next_serial_++);
    card.mcu_version = version.value_or(version_below_shipped(model));
    fake_sdk().cards.push_back(std::move(card));
}

void SimulatedCards::detach_all() { fake_sdk().cards.clear(); }

void SimulatedCards::fail_sdk_start() { fake_sdk().init_succeeds = false; }

void SimulatedCards::fail_scan() { fake_sdk().scan_succeeds = false; }

void SimulatedCards::fail_update() { fake_sdk().update_reports = capture_card::testing::failed_program_step_reports(); }

void SimulatedCards::hold_update() { fake_sdk().hold_update = true; }

void SimulatedCards::release_update() { fake_sdk().release_update(); }

WorkerSetup SimulatedCards::setup() const { return {folder_, folder_, &FakeSdk::table()}; }

std::filesystem::path SimulatedCards::other_folder(const std::string& name) const {
    auto folder = folder_ / name;
    std::filesystem::create_directories(folder);
    return folder;
}

std::vector<std::string> SimulatedCards::sdk_calls() const { return fake_sdk().calls(); }

std::optional<std::string> SimulatedCards::sdk_settings_path() const { return fake_sdk().settings_path(); }

BackgroundThread::BackgroundThread(const EventSink& sink, WorkerSetup setup) {
    auto [sender, receiver] = make_update_request_channel();
    requests_.emplace(std::move(sender));
    start(std::move(receiver), sink, std::move(setup));
}

BackgroundThread::BackgroundThread(UpdateRequestReceiver requests, const EventSink& sink, WorkerSetup setup) {
    start(std::move(requests), sink, std::move(setup));
}

void BackgroundThread::start(UpdateRequestReceiver receiver, const EventSink& sink, WorkerSetup setup) {
    std::promise<void> ended;
    ended_ = ended.get_future();
    thread_ = std::thread([receiver = std::move(receiver), sink, setup, ended = std::move(ended)]() mutable {
        background_update_thread(std::move(receiver), sink, setup);
        ended.set_value();
    });
}

BackgroundThread::~BackgroundThread() {
    if (!stop()) ADD_FAILURE() << "the background update thread did not end when its channel closed";
}

void BackgroundThread::request_update() const {
    if (requests_) requests_->send(UpdateRequest{});
}

bool BackgroundThread::stop() {
    requests_.reset();
    if (!thread_.joinable()) return true;
    if (ended_.wait_for(kPatience) != std::future_status::ready) {
        thread_.detach();
        return false;
    }
    thread_.join();
    return true;
}

void end_leftover_progress_threads(const capture_card::logging::RecordCapture& log) {
    // One progress thread is started for each update the binding begins.
    const auto started = count_records(log, "capture_card", "Flashing firmware");
    const auto ended = [&log] {
        return count_records(log, "quistrel::ui", "Failed to submit command firmware_update_progress");
    };
    for (auto leftover = started - std::min(started, ended()); leftover > 0; --leftover) {
        capture_card::PROGRESS_CHANNEL().sender.send(0.0F);
    }
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (ended() < started && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (ended() < started) ADD_FAILURE() << "a progress update thread did not end";
    drain_progress_channel();
}

}  // namespace quistrel::ui::testing
