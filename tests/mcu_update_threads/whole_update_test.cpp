// Whole updates through the core object against a simulated card: what
// lands in the microcontroller's flash, the records the caller sees and
// when, the lights, and the card after it is selected again.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string_view>

#include <future>
#include <memory>

#include "sim/sim_models.h"
#include "support/mcu_update_fixture.h"

namespace {

using namespace VideoConsoleCore;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAreArray;
using ::testing::Field;
using ::testing::FloatNear;
using ::testing::Not;
using telvoran::sim::SimBootLoader;
using telvoran::sim::SimMicrocontroller;
using telvoran::testing::mcuImage;
using telvoran::testing::paddedToBlocks;
using telvoran::testing::UpdateRecord;
using telvoran::testing::UpdateRecords;

constexpr const char* kUpdating = "MCU firmware is updating..";
constexpr const char* kVerifying = "MCU firmware is verifying..";
constexpr const char* kPassed = "The MCU firmware has been updated, please re-plug the device.";

std::vector<float> percentsOf(const std::vector<UpdateRecord>& records, const char* message) {
    std::vector<float> percents;
    for (const UpdateRecord& record : records) {
        if (record.isProgress() && record.message == message) {
            percents.push_back(record.percent);
        }
    }
    return percents;
}

std::vector<::testing::Matcher<float>> near(const std::vector<float>& values) {
    std::vector<::testing::Matcher<float>> matchers;
    for (const float value : values) {
        matchers.push_back(FloatNear(value, 0.005f));
    }
    return matchers;
}

class WholeUpdate : public telvoran::testing::McuUpdateTest {};

TEST_F(WholeUpdate, WritesTheImageAndReportsEachPhaseThinnedToWholePoints) {
    struct Row {
        size_t size;
        std::vector<float> percents;  // the same in both phases
    };
    const std::vector<Row> rows = {
        {129, {99.22f}},
        {256, {50.0f, 100.0f}},
        {384, {33.33f, 66.67f, 100.0f}},
        // 100 blocks: a step of exactly one point is not reported, so blocks
        // 1, 3, ... 13 are left out; single-precision rounding lifts some
        // points a hair above their whole number (15, 27, 30), which moves
        // the pattern after them.
        {12800, {2,  4,  6,  8,  10, 12, 14, 15, 17, 19, 21, 23, 25, 27, 29, 30, 32,
                 34, 36, 38, 40, 42, 44, 46, 48, 50, 52, 54, 56, 58, 60, 62, 64, 66,
                 68, 70, 72, 74, 76, 78, 80, 82, 84, 86, 88, 90, 92, 94, 96, 98, 100}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.size);
        freshCard();
        const auto image = mcuImage(row.size);
        const auto records = runUpdate(writeImage(image));
        EXPECT_EQ(flashOf(row.size), paddedToBlocks(image));

        ASSERT_EQ(records.size(), 2 + 2 * row.percents.size());
        EXPECT_EQ(records.front().status, "Updating initialization");
        EXPECT_EQ(records.front().message, std::nullopt);
        EXPECT_THAT(percentsOf(records, kUpdating), ElementsAreArray(near(row.percents)));
        EXPECT_THAT(percentsOf(records, kVerifying), ElementsAreArray(near(row.percents)));
        for (size_t i = 1; i <= row.percents.size(); ++i) {
            EXPECT_EQ(records[i].message, kUpdating) << "the program phase comes first";
        }
        EXPECT_EQ(records.back().status, "UpdateCompleted");
        EXPECT_EQ(records.back().message, kPassed);
        EXPECT_EQ(records.back().percent, 100.0f);
        for (const UpdateRecord& record : records) {
            EXPECT_TRUE(record.updating) << "every record comes while the update runs";
        }
        EXPECT_FALSE(core.Check_IsFirmwareUpdating());
    }
}

TEST_F(WholeUpdate, TheLargestImageTakesEveryBlockAndReportsNinetyNineTimesAPhase) {
    core.m_settings["FW_Overwrite"] = "2";
    const auto image = mcuImage(114688, {0x10, 0x01, {0x80, 0x00, 0x00, 0x01}});
    const auto records = runUpdate(writeImage(image));
    EXPECT_EQ(flashOf(image.size()), image);

    for (const char* phase : {kUpdating, kVerifying}) {
        SCOPED_TRACE(phase);
        const auto percents = percentsOf(records, phase);
        ASSERT_EQ(percents.size(), 99u);
        EXPECT_THAT(percents.front(), FloatNear(1.0045f, 0.0001f));
        EXPECT_THAT(percents.back(), FloatNear(99.442f, 0.001f));
        EXPECT_THAT(percents, Not(Contains(100.0f)));
    }
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().status, "UpdateCompleted");
    EXPECT_EQ(records.back().percent, 100.0f);

    // One erase and one blank check of 896 blocks, then each block written
    // and verified once, in order.
    const auto commands = mcu->bootLoader().commands();
    ASSERT_EQ(commands.size(), 2u + 2 * 896);
    EXPECT_EQ(commands[0].operation, 'e');
    EXPECT_EQ(commands[0].count, 896);
    EXPECT_EQ(commands[1].operation, 'b');
    for (uint32_t block = 0; block < 896; ++block) {
        EXPECT_EQ(commands[2 + block].operation, 'w');
        EXPECT_EQ(commands[2 + block].address, 0x1000 + 128 * block);
        EXPECT_EQ(commands[2 + 896 + block].operation, 'v');
        EXPECT_EQ(commands[2 + 896 + block].address, 0x1000 + 128 * block);
    }
}

TEST_F(WholeUpdate, UpdatingHoldsFromTheStartUntilTheLastRecordWasDelivered) {
    // The first progress record waits until the test has looked.
    static std::shared_future<void>* hold = nullptr;
    std::promise<void> looked;
    std::shared_future<void> lookedFuture = looked.get_future().share();
    hold = &lookedFuture;
    core.Open_CB_DevFwUpdate_StateInfo([](DevFwUpdateStateInfo* info) {
        UpdateRecords::record(info);
        if (info->status != nullptr && std::string_view(info->status) == "Updating" && hold != nullptr) {
            hold->wait();
        }
        return true;
    });
    ASSERT_TRUE(accept(writeImage(mcuImage(384))));

    // Looks until it has seen the update run and then end.
    std::atomic<bool> sawUpdating{false};
    std::atomic<uint64_t> deliveredWhenIdle{0};
    std::thread poller([&] {
        for (;;) {
            const bool updating = core.Check_IsFirmwareUpdating();
            const uint64_t delivered = UpdateRecords::deliveredCount();
            if (updating) {
                sawUpdating = true;
            } else if (sawUpdating.load()) {
                deliveredWhenIdle = delivered;
                return;
            }
        }
    });
    const uint64_t before = UpdateRecords::deliveredCount();
    ASSERT_TRUE(core.startMcuFwUpdate());
    EXPECT_TRUE(core.Check_IsFirmwareUpdating()) << "from the start's return";
    while (!sawUpdating.load()) {
        std::this_thread::yield();
    }
    looked.set_value();
    waitForUpdateEnd();
    poller.join();
    hold = nullptr;

    const uint64_t total = UpdateRecords::deliveredCount();
    EXPECT_EQ(total - before, 8u);
    EXPECT_EQ(deliveredWhenIdle.load(), total) << "the state left updating before the last record";
    EXPECT_EQ(UpdateRecords::take().back().status, "UpdateCompleted");
}

// A progress callback that throws does not stop the update: its text goes to
// the debugger output, with a line break in the programming phase and
// without one in the verifying phase.
TEST_F(WholeUpdate, AProgressCallbackThatThrowsIsReportedAndTheUpdateGoesOn) {
    core.Open_CB_DevFwUpdate_StateInfo([](DevFwUpdateStateInfo* info) -> bool {
        if (info->status != nullptr && std::string_view(info->status) == "Updating") {
            throw std::runtime_error("callback failed");
        }
        return UpdateRecords::record(info);
    });
    const std::vector<uint8_t> image = mcuImage(0x900);
    const auto records = runUpdate(writeImage(image));
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().status, "UpdateCompleted");
    EXPECT_EQ(flashOf(image.size()), paddedToBlocks(image));
    const std::string text = debug.text();
    EXPECT_NE(text.find("MCU firmware is updating..\ncallback failed\ncallback failed\n"), std::string::npos) << text;
    EXPECT_NE(text.find("MCU firmware is verify..\ncallback failedcallback failed"), std::string::npos) << text;
}

TEST_F(WholeUpdate, SettingsReplaceOnlyTheResultLogLine) {
    struct Row {
        const char* name;
        bool fail;
        const char* setting;
        const char* logLine;
        const char* status;
        const char* message;
    };
    const std::vector<Row> rows = {
        {"passed, built-in", false, nullptr, kPassed, "UpdateCompleted", kPassed},
        {"passed, configured", false, "Card updated.", "Card updated.", "UpdateCompleted", kPassed},
        {"failed, built-in", true, nullptr, "The firmware update of MCU is failed.", "UpdateFailed",
         "The firmware update of MCU is failed."},
        {"failed, configured", true, "Card not updated.", "Card not updated.", "UpdateFailed",
         "The firmware update of MCU is failed."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        freshCard();
        if (row.setting != nullptr) {
            core.m_settings[row.fail ? "msg_mcu_update_fail" : "msg_update_pass"] = row.setting;
        }
        if (row.fail) {
            mcu->bootLoader().failOperation('v');
        }
        const auto records = runUpdate(writeImage(mcuImage(300)));
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records.back().status, row.status);
        EXPECT_EQ(records.back().message, row.message);
        const auto lines = fileLogLines();
        const auto start = std::find(lines.begin(), lines.end(), "--------Start Update MCU--------");
        std::vector<std::string> expected{"--------Start Update MCU--------", "Start erase mode!",
                                          "Start Blank Check!", "Start Program Data!"};
        if (row.fail) {
            // The refused verify command is a failed transfer.
            expected.insert(expected.end(), {"AccessIicData write IsHidError", "Verify Fail!"});
        }
        expected.push_back(row.logLine);
        EXPECT_EQ(std::vector<std::string>(start, lines.end()), expected);
    }
}

TEST_F(WholeUpdate, TheGpioLightBlinksWhileWritingThenShowsTheResult) {
    struct Row {
        const char* name;
        bool fail;
        uint8_t resultLight;
    };
    for (const Row row : {Row{"passed", false, 0x82}, Row{"failed", true, 0x81}}) {
        SCOPED_TRACE(row.name);
        TearDown();
        setUpCard({}, 14);
        if (row.fail) {
            mcu->bootLoader().failOperation('v');
        }
        const auto records = runUpdate(writeImage(mcuImage(128 * 60)));
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records.back().status, row.fail ? "UpdateFailed" : "UpdateCompleted");
        // The result light comes from its own thread.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while ((mcu->gpioLedWrites().empty() || mcu->gpioLedWrites().back().value != row.resultLight) &&
               std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        core.stopResultLightsThread();
        const auto writes = mcu->gpioLedWrites();
        ASSERT_GE(writes.size(), 4u);
        EXPECT_EQ(writes.front().value, 0x81) << "the first blink after entering the boot loader";
        EXPECT_EQ(writes[1].value, 0x83);
        EXPECT_EQ(writes.back().value, row.resultLight);
    }
}

TEST_F(WholeUpdate, AnUpdateLightThatFailsDoesNotFailTheUpdate) {
    TearDown();
    setUpCard({}, 14);
    mcu->nakRegister(0xC8);
    const auto image = mcuImage(1000);
    const auto records = runUpdate(writeImage(image));
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().status, "UpdateCompleted");
    EXPECT_EQ(flashOf(image.size()), paddedToBlocks(image));
}

TEST_F(WholeUpdate, ModelCardsRunTheImagesVersionOnceSelectedAgain) {
    struct Row {
        const char* model;
        uint8_t deviceType;
        size_t imageSize;
        const char* before;
        const char* after;
    };
    const std::vector<Row> rows = {
        {"TARN", 14, 61440, "0e.06.80.0202ff", "0e.07.80.0202ff"},
        {"PELL", 13, 53248, "0d.03.80.0002ff", "0d.04.80.0002ff"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.model);
        TearDown();
        const auto config = telvoran::sim::modelConfig(row.model, 1);
        ASSERT_TRUE(config);
        setUpCard(*config, row.deviceType);
        core.m_settings["FW_Overwrite"] = "2";
        // The updater does not listen: the update runs the same.
        core.Open_CB_DevFwUpdate_StateInfo(nullptr);
        EXPECT_EQ(core.getMcuFwVersion(), row.before);

        const auto shipped = telvoran::sim::shippedMcuFirmware(row.model);
        ASSERT_TRUE(shipped);
        const auto image = mcuImage(row.imageSize, *shipped);
        ASSERT_TRUE(accept(writeImage(image, std::string(row.model) + ".bin")));
        ASSERT_TRUE(core.startMcuFwUpdate());
        waitForUpdateEnd();
        EXPECT_EQ(flashOf(image.size()), paddedToBlocks(image));
        EXPECT_EQ(core.getMcuFwVersion(), "") << "still in its boot loader until it comes back";

        ASSERT_TRUE(telvoran::testing::selectSimulatedCard(core, *card));
        EXPECT_EQ(core.getMcuFwVersion(), row.after);
        core.stopResultLightsThread();
    }
}

TEST(UpdateTeardown, TheCoreObjectWaitsForItsUpdateAndResultLight) {
    telvoran::platform::VirtualClock clock;
    telvoran::platform::ScopedClock scopedClock{clock};
    telvoran::testing::TempFolder folder;
    const auto image = mcuImage(128 * 40);
    const auto file = folder.write("image.bin", std::string(image.begin(), image.end()));
    const std::string path = file.string();
    auto card = telvoran::sim::SimBus::instance().attach({});
    ASSERT_NE(card, nullptr);
    for (int round = 0; round < 5; ++round) {
        auto core = std::make_unique<VideoConsoleCoreImp>();
        ASSERT_TRUE(telvoran::testing::selectSimulatedCard(*core, *card));
        core->m_initialized = 1;
        core->m_deviceSelected = 1;
        core->m_deviceType = 14;
        core->m_updateState = kIdle;
        core->applyUpdateLightDefaults();
        core->m_settings["FW_Overwrite"] = "99";
        ASSERT_TRUE(core->setFirmwareFile(1, std::u16string(path.begin(), path.end())));
        ASSERT_TRUE(core->startMcuFwUpdate());
        core.reset();  // mid-update: the update ends, its result light is stopped
    }
    EXPECT_EQ(card->microcontroller()->bootLoader().flash(0x1000, static_cast<uint32_t>(image.size())), image);
    telvoran::sim::SimBus::instance().detachAll();
}

} // namespace
