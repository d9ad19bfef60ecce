#include <ostream>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "binding_fixture.h"
#include "log/record_capture.h"
#include "printers.h"

namespace capture_card::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using Kind = CaptureCardSdkError::Kind;
using UpdateResult = Expected<bool, CaptureCardSdkError>;

class UpdateFirmwareTest : public BindingTest {
protected:
    UpdateResult update() const {
        auto result = start_binding().update_firmware();
        EXPECT_EQ(fake_sdk().lists_outstanding(), 0);
        return result;
    }

    static bool called(const char* name) {
        const auto calls = fake_sdk().calls();
        return std::find(calls.begin(), calls.end(), name) != calls.end();
    }
};

struct ModelCase {
    const char* product_id;
    CaptureCardModel model;
    friend void PrintTo(const ModelCase& c, std::ostream* out) { *out << c.product_id; }
};

class WholeUpdate : public UpdateFirmwareTest, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(WholeUpdate, WritesTheModelsImageAndReportsProgressOverBothPhases) {
    logging::RecordCapture log;
    add_card(card_of_model(GetParam().product_id, "CARD-1"));

    EXPECT_EQ(update(), UpdateResult(true));

    EXPECT_EQ(fake_sdk().image_path(), (dir_ / image_name(GetParam().model)).string());
    const auto progress = take_progress();
    EXPECT_THAT(progress, ElementsAre(0.0f, 6.25f, 20.0f, 37.5f, 50.0f, 50.0f, 56.25f, 70.0f, 87.5f, 100.0f));
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_THAT(log.records_for("capture_card"),
                Contains(logging::Record{"capture_card", logging::Level::Info, "Flashing firmware"}));
}

INSTANTIATE_TEST_SUITE_P(Models, WholeUpdate,
                         ::testing::Values(ModelCase{"2700", CaptureCardModel::TARN},
                                           ModelCase{"2701", CaptureCardModel::PELL}),
                         [](const auto& test) { return std::string(model_name(test.param.model)); });

TEST_F(UpdateFirmwareTest, RefusedSelectionMovesOnToTheNextSupportedCard) {
    add_card(card_of_model("2702", "OTHER"));
    auto refusing = card_of_model("2700", "TARN-1");
    refusing.selectable = false;
    add_card(refusing);
    add_card(card_of_model("2701", "PELL-1"));

    EXPECT_EQ(update(), UpdateResult(true));
    EXPECT_EQ(fake_sdk().image_path(), (dir_ / image_name(CaptureCardModel::PELL)).string());
}

TEST_F(UpdateFirmwareTest, NothingStartedWithoutASelectableSupportedCard) {
    const auto binding = start_binding();
    EXPECT_EQ(binding.update_firmware(), UpdateResult(false));

    auto refusing = card_of_model("2700", "TARN-1");
    refusing.selectable = false;
    add_card(refusing);
    add_card(card_of_model("2702", "OTHER"));
    EXPECT_EQ(binding.update_firmware(), UpdateResult(false));

    fake_sdk().scan_succeeds = false;
    EXPECT_EQ(binding.update_firmware(), UpdateResult(false));
    EXPECT_FALSE(called("set_mcu_firmware_file"));
    EXPECT_EQ(fake_sdk().lists_outstanding(), 0);
}

TEST_F(UpdateFirmwareTest, SlowPortIsRefusedBeforeAnyFileIsHandedOver) {
    auto card = card_of_model("2700", "TARN-1");
    card.usb_type = 2;
    add_card(card);

    EXPECT_EQ(update(), UpdateResult(Kind::WrongUsbType));
    EXPECT_FALSE(called("set_mcu_firmware_file"));
}

TEST_F(UpdateFirmwareTest, AnImageThatIsNotTheOneShippedNeverReachesTheSdk) {
    logging::RecordCapture log;
    add_card(card_of_model("2700", "TARN-1"));
    std::ofstream(dir_ / image_name(CaptureCardModel::TARN)) << "imagf";

    EXPECT_EQ(update(), UpdateResult(Kind::SetFirmwarePath));
    EXPECT_FALSE(called("set_mcu_firmware_file"));
    EXPECT_THAT(log.records_for("capture_card"),
                Contains(logging::Record{"capture_card", logging::Level::Error,
                                         "Firmware image refused: \"" + image_name(CaptureCardModel::TARN) +
                                             "\" differs from the image that was shipped"}));
}

TEST_F(UpdateFirmwareTest, ImageTheSdkDoesNotAcceptStartsNothing) {
    const auto binding = start_binding();
    add_card(card_of_model("2700", "TARN-1"));
    std::filesystem::remove(dir_ / image_name(CaptureCardModel::TARN));

    EXPECT_EQ(binding.update_firmware(), UpdateResult(Kind::SetFirmwarePath));

    std::ofstream(dir_ / image_name(CaptureCardModel::TARN)) << "image";
    fake_sdk().accepts_image = false;
    EXPECT_EQ(binding.update_firmware(), UpdateResult(Kind::SetFirmwarePath));
    EXPECT_FALSE(called("start_mcu_firmware_update"));
    EXPECT_EQ(fake_sdk().lists_outstanding(), 0);
}

struct FailureCase {
    const char* name;
    std::vector<FakeUpdateReport> reports;
    friend void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }
};

class FailedUpdate : public UpdateFirmwareTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailedUpdate, IsUpdateFirmware) {
    add_card(card_of_model("2700", "TARN-1"));
    fake_sdk().update_reports = GetParam().reports;

    EXPECT_EQ(update(), UpdateResult(Kind::UpdateFirmware));
}

INSTANTIATE_TEST_SUITE_P(
    Reports, FailedUpdate,
    ::testing::Values(FailureCase{"StepError", failed_program_step_reports()},
                      // An empty image ends with the failed result alone, no "Error:" step record.
                      FailureCase{"ResultOnly", {{"UpdateFailed", "The firmware update of MCU is failed.", 0}}},
                      FailureCase{"ResultWithoutMessage", {{"UpdateFailed", std::nullopt, 0}}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(UpdateFirmwareTest, RefusedStartIsAFailureAndNotWaitedFor) {
    add_card(card_of_model("2700", "TARN-1"));
    fake_sdk().start_succeeds = false;

    EXPECT_EQ(update(), UpdateResult(Kind::UpdateFirmware));
    EXPECT_FALSE(called("check_is_firmware_updating"));
}

TEST_F(UpdateFirmwareTest, EarlierFailureDoesNotStickToTheNextUpdate) {
    add_card(card_of_model("2700", "TARN-1"));
    const auto binding = start_binding();
    fake_sdk().update_reports = failed_program_step_reports();
    ASSERT_EQ(binding.update_firmware(), UpdateResult(Kind::UpdateFirmware));

    fake_sdk().update_reports = successful_update_reports();
    EXPECT_EQ(binding.update_firmware(), UpdateResult(true));
}

TEST_F(UpdateFirmwareTest, WaitThatEndsAbnormallyIsReported) {
    add_card(card_of_model("2700", "TARN-1"));
    fake_sdk().updating_check_throws = true;

    EXPECT_EQ(update(), UpdateResult(Kind::JoinFirmwareUpdateThread));
}

TEST_F(UpdateFirmwareTest, WaitsUntilTheSdkLeavesTheUpdatingState) {
    add_card(card_of_model("2700", "TARN-1"));
    const auto binding = start_binding();
    fake_sdk().hold_update = true;
    std::optional<UpdateResult> result;
    std::thread updater([&] { result = binding.update_firmware(); });
    while (!fake_sdk().update_started()) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(250));

    EXPECT_FALSE(result.has_value());
    fake_sdk().release_update();
    updater.join();
    EXPECT_EQ(result, UpdateResult(true));
    EXPECT_THAT(take_progress(), Contains(100.0f));
}

TEST_F(UpdateFirmwareTest, NullProductIdIsAnError) {
    auto card = card_of_model("2700", "TARN-1");
    card.product_id = std::nullopt;
    add_card(card);

    EXPECT_EQ(update(), UpdateResult(Kind::SdkStringIsNull));
}

}  // namespace
}  // namespace capture_card::testing
