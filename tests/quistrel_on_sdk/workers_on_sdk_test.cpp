// The worker threads driving the real library with simulated cards.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "log/record_capture.h"
#include "recorded_commands.h"
#include "shipped_program_folder.h"
#include "simulated_cards.h"

namespace quistrel::ui::testing {
namespace {

using capture_card::logging::Level;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;
using ::testing::StartsWith;

// True once any recorded command starts with the complete or error prefix; used as the wait
// condition for an update's answer.
bool answered(const std::vector<std::string>& commands) {
    return std::any_of(commands.begin(), commands.end(), [](const std::string& command) {
        return command.starts_with("firmware_update_complete") || command.starts_with("firmware_update_error");
    });
}

class WorkersOnSdk : public ::testing::Test {
protected:
    // The background thread is destroyed before the recorder it sends to is closed, and threads
    // left over from progress reporting are ended last.
    void TearDown() override {
        background_.reset();
        window.close();
        end_leftover_progress_threads(log);
    }

    // Constructs the thread in place; `emplace` on the optional would first destroy a thread
    // already started.
    void start_background_thread() { background_.emplace(window.sink(), program.setup()); }
    // This overload hands the thread a request receiver made by the test, so requests can be
    // queued before it starts.
    void start_background_thread(UpdateRequestReceiver requests) {
        background_.emplace(std::move(requests), window.sink(), program.setup());
    }
    // Valid only after one of the start functions; the optional is empty before that.
    BackgroundThread& background() { return *background_; }

    // Keeps only records logged for "quistrel::ui" at exactly `level`, in the order they were
    // logged.
    std::vector<std::string> ui_messages(Level level) const {
        std::vector<std::string> messages;
        for (const auto& record : log.records_for("quistrel::ui")) {
            if (record.level == level) messages.push_back(record.message);
        }
        return messages;
    }

    // Members are built in this order and destroyed in reverse, after TearDown: the folder and
    // clock outlive the log capture and the recorder.
    ShippedProgramFolder program;
    capture_card::logging::RecordCapture log;
    RecordedCommands window;

private:
    // Held in an optional so each test attaches its cards before the thread is started.
    std::optional<BackgroundThread> background_;
};

TEST_F(WorkersOnSdk, WithoutSettingsFileReportsItMissingAndLeavesTheCardAlone) {
    std::filesystem::remove(program.path() / "setting.cfg");
    const auto card = ShippedProgramFolder::attach_tarn("TARN1", 0x06);
    start_background_thread();
    // After the first message the thread is stopped, and all() then confirms nothing else was
    // sent.
    EXPECT_THAT(window.wait_for_count(1), ElementsAre("capture_card_sdk_error: ConfigFileIsMissing"));
    ASSERT_TRUE(background().stop());
    EXPECT_THAT(window.all(), ElementsAre("capture_card_sdk_error: ConfigFileIsMissing"));
    EXPECT_THAT(ui_messages(Level::Error), Contains(StartsWith("setting.cfg file not found: ")));
    // Zero exchanges: the card was never spoken to once the settings file was missing.
    EXPECT_EQ(card->exchangeCount(), 0u);
}

TEST_F(WorkersOnSdk, OneCardSendsTheShippedVersionBeforeTheCardState) {
    ShippedProgramFolder::attach_tarn("TARN1", 0x06);
    start_background_thread();
    EXPECT_THAT(window.wait_for_count(2),
                ElementsAre("firmware_updater_version: FirmwareVersion { version: \"" +
                                shipped_version(CaptureCardModel::TARN) + "\" }",
                            "capture_card_state: Connected(FirmwareVersion { version: \"0e.06.80.0202ff\" })"));
    EXPECT_THAT(ui_messages(Level::Info), Contains("Capture card SDK initialized"));
    EXPECT_THAT(ui_messages(Level::Info),
                Contains("SDK folder \"" + program.path().string() + "\": setting.cfg found"));
}

TEST_F(WorkersOnSdk, TwoCardsAreMoreThanOneConnected) {
    ShippedProgramFolder::attach_tarn("TARN1", 0x06);
    // The cards run different versions, yet only MoreThanOneConnected is reported, with no version
    // for either.
    ShippedProgramFolder::attach_tarn("TARN2", 0x07);
    start_background_thread();
    window.wait_for_count(1);
    ASSERT_TRUE(background().stop());
    EXPECT_THAT(window.all(), ElementsAre("capture_card_state: MoreThanOneConnected"));
    EXPECT_THAT(ui_messages(Level::Info), Contains("More than one capture card found"));
}

// A click queued before the scan's result, and a later request, reach
// neither card: both see the scan's exchanges alike and nothing after them.
TEST_F(WorkersOnSdk, WithTwoCardsAnUpdateRequestReachesNeitherCard) {
    const auto first = ShippedProgramFolder::attach_tarn("TARN1", 0x06);
    const auto second = ShippedProgramFolder::attach_tarn("TARN2", 0x06);
    auto [sender, receiver] = make_update_request_channel();
    // Sent before the thread exists, so the request is already queued when the scan runs.
    ASSERT_TRUE(sender.send(UpdateRequest{}));
    start_background_thread(std::move(receiver));
    window.wait_for_count(2);
    const std::vector<std::uint64_t> after_the_scan = {first->exchangeCount(), second->exchangeCount()};
    // Equal counts after the scan show neither card was treated differently from the other.
    EXPECT_EQ(after_the_scan[0], after_the_scan[1]);

    ASSERT_TRUE(sender.send(UpdateRequest{}));
    // One more state message after the second request makes three, each of them
    // MoreThanOneConnected.
    EXPECT_THAT(window.wait_for_count(3), ElementsAre("capture_card_state: MoreThanOneConnected",
                                                      "capture_card_state: MoreThanOneConnected",
                                                      "capture_card_state: MoreThanOneConnected"));
    { const auto gone = std::move(sender); }
    ASSERT_TRUE(background().stop());
    EXPECT_EQ((std::vector<std::uint64_t>{first->exchangeCount(), second->exchangeCount()}), after_the_scan);
    for (const auto& record : log.records_for("capture_card")) EXPECT_NE(record.message, "Flashing firmware");
}

TEST_F(WorkersOnSdk, ACardThatVanishesMidWriteIsAnUpdateError) {
    const auto card = ShippedProgramFolder::attach_tarn("TARN1", 0x06);
    start_background_thread();
    ASSERT_EQ(window.wait_for_count(2).size(), 2u);
    // The card vanishes 400 exchanges from now: if its count is 120 at this point, it vanishes at
    // 520, partway through the write.
    card->vanishAfter(card->exchangeCount() + 400);
    background().request_update();
    // Waits for the update's first answer, complete or error, and returns every command recorded
    // so far.
    const auto commands = window.wait_until(answered);
    EXPECT_THAT(commands, Contains("firmware_update_error: UpdateFirmware"));
    EXPECT_THAT(commands, Not(Contains(StartsWith("firmware_update_complete"))));
    EXPECT_THAT(ui_messages(Level::Info), Contains("Firmware update error: UpdateFirmware"));
}

}  // namespace
}  // namespace quistrel::ui::testing
