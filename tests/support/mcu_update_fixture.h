#pragma once
// A selected simulated card ready for a microcontroller update: the core
// object set up as after a selection, the update records and the file log
// captured, and images written to a folder of the test's own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <spdlog/logger.h>
#include <spdlog/sinks/ostream_sink.h>

#include "core/video_console_core.h"
#include "sim/sim_microcontroller.h"
#include "support/debug_capture.h"
#include "support/sim_card_fixture.h"
#include "support/temp_folder.h"

namespace telvoran::testing {

// One firmware-update-state record as the callback saw it, and whether an
// update was running while it was delivered.
struct UpdateRecord {
    std::optional<std::string> status;
    std::optional<std::string> message;
    std::optional<std::string> mcuFileText;
    float percent = 0.0f;
    bool updating = false;
    std::optional<std::string> usbFileText;

    bool isProgress() const { return status == "Updating"; }
};

class UpdateRecords {
public:
    static void watch(VideoConsoleCore::VideoConsoleCoreImp* core) { coreWatched().store(core); }

    static bool record(DevFwUpdateStateInfo* info) {
        const auto text = [](const char* value) {
            return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
        };
        UpdateRecord entry{text(info->status), text(info->message), text(info->mcuFileText), info->percent, false,
                           text(info->usbFileText)};
        if (auto* core = coreWatched().load()) {
            entry.updating = core->Check_IsFirmwareUpdating();
        }
        std::lock_guard guard(mutex());
        records().push_back(std::move(entry));
        ++delivered();
        return true;
    }
    static std::vector<UpdateRecord> take() {
        std::lock_guard guard(mutex());
        return std::exchange(records(), {});
    }
    // Records delivered since the process started.
    static uint64_t deliveredCount() {
        std::lock_guard guard(mutex());
        return delivered();
    }

private:
    static std::atomic<VideoConsoleCore::VideoConsoleCoreImp*>& coreWatched() {
        static std::atomic<VideoConsoleCore::VideoConsoleCoreImp*> core{nullptr};
        return core;
    }
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<UpdateRecord>& records() {
        static std::vector<UpdateRecord> r;
        return r;
    }
    static uint64_t& delivered() {
        static uint64_t d = 0;
        return d;
    }
};

// An image of `size` bytes with the version bytes where the application
// keeps them (when it is long enough to hold them) and a filler elsewhere.
inline std::vector<uint8_t> mcuImage(size_t size, const sim::McuFirmwareVersion& version = {}, uint8_t seed = 1) {
    std::vector<uint8_t> image(size);
    for (size_t i = 0; i < size; ++i) {
        image[i] = static_cast<uint8_t>((i * 31 + seed * 7 + (i >> 8)) & 0xFF);
    }
    const auto put = [&image](size_t at, uint8_t value) {
        if (at < image.size()) {
            image[at] = value;
        }
    };
    put(0x800, version.version);
    put(0x801, version.deviceType);
    for (size_t i = 0; i < version.codecAndBuild.size(); ++i) {
        put(0x808 + i, version.codecAndBuild[i]);
    }
    return image;
}

// The image as the flash holds it: padded with 0xFF to its last block's end.
inline std::vector<uint8_t> paddedToBlocks(std::vector<uint8_t> image) {
    image.resize((image.size() + 127) / 128 * 128, 0xFF);
    return image;
}

class McuUpdateTest : public SimCardTest {
protected:
    // Device type 16 has no update lights; tests of the lights choose
    // another.
    void SetUp() override { setUpCard({}, 16); }

    void setUpCard(sim::SimCardConfig config, uint8_t deviceType) {
        card = attachAndSelect(std::move(config));
        ASSERT_NE(card, nullptr);
        mcu = card->microcontroller();
        ASSERT_NE(mcu, nullptr);
        core.m_initialized = 1;
        core.m_deviceSelected = 1;
        core.m_deviceType = deviceType;
        core.m_updateState = VideoConsoleCore::kIdle;
        core.applyUpdateLightDefaults();
        core.m_settings["FW_Overwrite"] = "99";
        core.Open_CB_DevFwUpdate_StateInfo(&UpdateRecords::record);
        UpdateRecords::watch(&core);
        captureFileLog();
        UpdateRecords::take();
        debug.clear();
        clockMark = clock.elapsed();
    }

    // Starts a row of a table on a newly plugged card.
    void freshCard() {
        TearDown();
        SetUp();
    }

    // Virtual time slept since the card was set up.
    std::chrono::milliseconds slept() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock.elapsed() - clockMark);
    }

    void TearDown() override {
        waitForUpdateEnd();
        // The result light may still log through the logger replaced below.
        core.stopResultLightsThread();
        UpdateRecords::watch(nullptr);
        core.m_logger.reset();
        SimCardTest::TearDown();
    }

    std::filesystem::path writeImage(const std::vector<uint8_t>& image, const std::string& name = "image.bin") {
        return folder.write(name, std::string(image.begin(), image.end()));
    }

    static std::u16string widePath(const std::filesystem::path& path) {
        const std::string text = path.string();
        return std::u16string(text.begin(), text.end());
    }

    // Hands the file to file selection; true when it was accepted. Its
    // record is dropped.
    bool accept(const std::filesystem::path& path) {
        const bool accepted = core.setFirmwareFile(1, widePath(path));
        UpdateRecords::take();
        return accepted;
    }

    // Waits (in real time, with a deadline that catches a hang) until the
    // update state leaves "updating", then joins the update thread.
    bool waitForUpdateEnd(std::chrono::seconds deadline = std::chrono::seconds(120)) {
        const auto until = std::chrono::steady_clock::now() + deadline;
        while (core.Check_IsFirmwareUpdating()) {
            if (std::chrono::steady_clock::now() > until) {
                ADD_FAILURE() << "the update did not end";
                return false;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (core.m_hUpdateThread.joinable()) {
            core.m_hUpdateThread.join();
        }
        return true;
    }

    // Accepts, starts and waits for one whole update; its records.
    std::vector<UpdateRecord> runUpdate(const std::filesystem::path& path) {
        if (!accept(path)) {
            ADD_FAILURE() << "the image was not accepted";
            return {};
        }
        if (!core.startMcuFwUpdate()) {
            ADD_FAILURE() << "the update did not start";
            return {};
        }
        waitForUpdateEnd();
        return UpdateRecords::take();
    }

    std::vector<uint8_t> flashOf(size_t imageSize) const {
        return mcu->bootLoader().flash(0x1000, static_cast<uint32_t>((imageSize + 127) / 128 * 128));
    }

    std::vector<std::string> fileLogLines() const {
        std::vector<std::string> lines;
        std::istringstream text(fileLog->str());
        for (std::string line; std::getline(text, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    std::shared_ptr<sim::SimCard> card;
    std::shared_ptr<sim::SimMicrocontroller> mcu;
    DebugCapture debug;
    TempFolder folder;
    std::shared_ptr<std::ostringstream> fileLog;
    platform::Clock::Duration clockMark{};

private:
    void captureFileLog() {
        fileLog = std::make_shared<std::ostringstream>();
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(*fileLog);
        sink->set_pattern("%v");
        core.m_logger = std::make_shared<spdlog::logger>("mcu-update-test", sink);
        core.m_logger->set_level(spdlog::level::trace);
        core.m_enableLocalLogging = 1;
    }
};

} // namespace telvoran::testing
