#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "binding_fixture.h"
#include "lib/sdk_callbacks.h"
#include "log/record_capture.h"
#include "printers.h"

namespace capture_card::testing {
namespace {

using ::testing::ElementsAre;
using Kind = CaptureCardSdkError::Kind;

using CreateTest = BindingTest;

TEST_F(CreateTest, StartsTheSdkWithTheSettingsFileAndRegistersBothCallbacks) {
    logging::RecordCapture log;
    const auto card = CaptureCard::create(dir_, FakeSdk::table());

    ASSERT_TRUE(card.has_value());
    EXPECT_EQ(card->dir(), dir_);
    EXPECT_THAT(fake_sdk().calls(),
                ElementsAre("init", "open_device_state_callback", "open_firmware_update_state_callback"));
    EXPECT_EQ(fake_sdk().settings_path(), (dir_ / "setting.cfg").string());
    EXPECT_EQ(fake_sdk().device_state_callback(), &on_device_state);
    EXPECT_EQ(fake_sdk().update_state_callback(), &on_firmware_update_state);
    EXPECT_THAT(log.records_for("capture_card"),
                ElementsAre(logging::Record{"capture_card", logging::Level::Debug,
                                            "Capture card settings path " + (dir_ / "setting.cfg").string()}));
}

TEST_F(CreateTest, SecondCallFailsWithoutStartingTheSdkAgain) {
    ASSERT_TRUE(CaptureCard::create(dir_, FakeSdk::table()).has_value());

    const auto second = CaptureCard::create(dir_, FakeSdk::table());

    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error(), Kind::Initialize);
    const auto calls = fake_sdk().calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "init"), 1);
}

TEST_F(CreateTest, NoDirectoryFailsAndStillUsesUpTheOneStart) {
    const auto first = CaptureCard::create(std::nullopt, FakeSdk::table());
    const auto second = CaptureCard::create(dir_, FakeSdk::table());

    ASSERT_FALSE(first.has_value());
    EXPECT_EQ(first.error(), Kind::EncodeModulePath);
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error(), Kind::Initialize);
    EXPECT_TRUE(fake_sdk().calls().empty());
}

TEST_F(CreateTest, DirectoryThatIsNotUtf8CannotBeHandedToTheSdk) {
    const auto card = CaptureCard::create(std::filesystem::path("/tmp/\xFF"), FakeSdk::table());

    ASSERT_FALSE(card.has_value());
    EXPECT_EQ(card.error(), Kind::EncodeModulePath);
    EXPECT_TRUE(fake_sdk().calls().empty());
}

TEST_F(CreateTest, RefusedStartStillRegistersTheCallbacks) {
    fake_sdk().init_succeeds = false;

    const auto card = CaptureCard::create(dir_, FakeSdk::table());

    ASSERT_FALSE(card.has_value());
    EXPECT_EQ(card.error(), Kind::Initialize);
    EXPECT_EQ(fake_sdk().device_state_callback(), &on_device_state);
    EXPECT_EQ(fake_sdk().update_state_callback(), &on_firmware_update_state);
    EXPECT_EQ(CaptureCard::create(dir_, FakeSdk::table()).error(), Kind::Initialize);
}

}  // namespace
}  // namespace capture_card::testing
