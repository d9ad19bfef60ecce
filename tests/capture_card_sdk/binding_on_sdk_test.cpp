// The updater's binding against the real library with simulated cards.
// Each test runs in its own process (the library starts once per process).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "core/video_console_core.h"
#include "lib/capture_card.h"
#include "platform/clock.h"
#include "sim/sim_bus.h"
#include "support/temp_folder.h"

namespace {

using capture_card::CaptureCard;
using capture_card::CaptureCardModel;
using capture_card::CaptureCardSdkError;
using telvoran::sim::SimBus;
using telvoran::sim::SimCardConfig;
namespace fs = std::filesystem;

constexpr const char* kTarnImage = "QuenmarTARN_MM32_APP_v0E.07.80.0202_20220615.bin";
constexpr const char* kPellImage = "QuenmarPELL_MM32_APP_v0D.04.80.0002_20211110.bin";

SimCardConfig cardOf(uint16_t productId, std::string serial, uint8_t version) {
    SimCardConfig config;
    config.identity.productId = productId;
    config.identity.serial = std::move(serial);
    if (productId == 0x2701) {
        config.microcontroller->firmware = {0x0D, version, {0x80, 0x00, 0x02, 0xFF}};
    } else {
        config.microcontroller->firmware.version = version;
    }
    return config;
}

class BindingOnSdk : public ::testing::Test {
protected:
    void SetUp() override {
        folder.write("setting.cfg", "DevIDNum=2\nDevDrvID0=VID_ABCD&PID_2700\nDevDrvID1=VID_ABCD&PID_2701\n"
                                    "FW_Overwrite=2\nEnableLocalLogging=0\n");
        for (const char* image : {kTarnImage, kPellImage, "firmware_images.txt"}) {
            fs::copy_file(fs::path(TELVORAN_SHIPPED_DIR) / image, folder.path() / image);
        }
    }
    void TearDown() override {
        // The result light an update leaves on runs on this test's clock.
        VideoConsoleCore::g_VideoConsoleCore.stopResultLightsThread();
        SimBus::instance().detachAll();
    }

    CaptureCard start() { return CaptureCard::create(folder.path()).value(); }

    static std::vector<float> takeProgress() {
        std::vector<float> values;
        while (auto value = capture_card::progress_receiver().try_recv()) {
            values.push_back(*value);
        }
        return values;
    }

    telvoran::testing::TempFolder folder;
    telvoran::testing::CurrentFolder inFolder{folder.path()};
    telvoran::platform::VirtualClock clock;
    telvoran::platform::ScopedClock useClock{clock};
};

TEST_F(BindingOnSdk, UpdatesATarnCardToTheShippedVersion) {
    SimBus::instance().attach(cardOf(0x2700, "TARN1", 0x06));
    const CaptureCard card = start();

    const auto before = card.enumerate();
    ASSERT_TRUE(before.has_value());
    ASSERT_EQ(before->size(), 1u);
    EXPECT_EQ((*before)[0].current_version, "0e.06.80.0202ff");
    EXPECT_EQ((*before)[0].model, CaptureCardModel::TARN);
    EXPECT_TRUE((*before)[0].update_available);
    EXPECT_EQ((*before)[0].usb_type, 3);

    const auto updated = card.update_firmware();
    ASSERT_TRUE(updated.has_value()) << capture_card::debug_text(updated.error());
    EXPECT_TRUE(*updated);

    // Programming fills 0 to 50, verifying 50 to 100, never going back.
    const std::vector<float> progress = takeProgress();
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_GT(progress.back(), 99.0f);
    EXPECT_LE(progress.back(), 100.0f);
    EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [](float p) { return p > 0 && p <= 50; }));
    EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [](float p) { return p > 50; }));

    const auto after = card.enumerate();
    ASSERT_TRUE(after.has_value());
    ASSERT_EQ(after->size(), 1u);
    EXPECT_EQ((*after)[0].current_version, "0e.07.80.0202ff");
    EXPECT_FALSE((*after)[0].update_available);
}

TEST_F(BindingOnSdk, EnumeratesSupportedCardsOnly) {
    SimBus::instance().attach(cardOf(0x2700, "TARN1", 0x07));
    SimBus::instance().attach(cardOf(0x2701, "PELL1", 0x03));
    SimBus::instance().attach(cardOf(0x2799, "OTHER", 0x07));
    const auto cards = start().enumerate();
    ASSERT_TRUE(cards.has_value());
    ASSERT_EQ(cards->size(), 2u);
    EXPECT_EQ((*cards)[0].serial, "TARN1");
    EXPECT_FALSE((*cards)[0].update_available);
    EXPECT_EQ((*cards)[1].model, CaptureCardModel::PELL);
    EXPECT_EQ((*cards)[1].current_version, "0d.03.80.0002ff");
    EXPECT_TRUE((*cards)[1].update_available);
}

TEST_F(BindingOnSdk, NoCardEnumeratesNothingAndUpdatesNothing) {
    const CaptureCard card = start();
    const auto cards = card.enumerate();
    ASSERT_TRUE(cards.has_value());
    EXPECT_TRUE(cards->empty());
    const auto updated = card.update_firmware();
    ASSERT_TRUE(updated.has_value());
    EXPECT_FALSE(*updated);
}

TEST_F(BindingOnSdk, ACardThatCannotBeSelectedIsSkipped) {
    auto broken = SimBus::instance().attach(cardOf(0x2700, "BROKEN", 0x06));
    broken->failCommandCode(0x04);
    SimBus::instance().attach(cardOf(0x2700, "GOOD", 0x06));
    const CaptureCard card = start();
    const auto updated = card.update_firmware();
    ASSERT_TRUE(updated.has_value()) << capture_card::debug_text(updated.error());
    EXPECT_TRUE(*updated);
    EXPECT_EQ(SimBus::instance().cards()[1]->microcontroller()->workMode(), 0);  // left in its boot loader
}

TEST_F(BindingOnSdk, AUsbTwoPortIsRefusedBeforeAnyFileIsHandedOver) {
    SimCardConfig config = cardOf(0x2700, "SLOW", 0x06);
    config.identity.onUsb3Port = false;
    SimBus::instance().attach(config);
    const auto updated = start().update_firmware();
    ASSERT_FALSE(updated.has_value());
    EXPECT_EQ(updated.error().kind(), CaptureCardSdkError::Kind::WrongUsbType);
}

TEST_F(BindingOnSdk, AMissingImageIsSetFirmwarePath) {
    SimBus::instance().attach(cardOf(0x2700, "TARN1", 0x06));
    fs::remove(folder.path() / kTarnImage);
    const auto updated = start().update_firmware();
    ASSERT_FALSE(updated.has_value());
    EXPECT_EQ(updated.error().kind(), CaptureCardSdkError::Kind::SetFirmwarePath);
}

TEST_F(BindingOnSdk, AFailingUpdateIsUpdateFirmware) {
    auto card = SimBus::instance().attach(cardOf(0x2700, "TARN1", 0x06));
    const CaptureCard binding = start();
    ASSERT_TRUE(binding.enumerate().has_value());
    // The card vanishes in the middle of the write.
    card->vanishAfter(card->exchangeCount() + 400);
    const auto updated = binding.update_firmware();
    ASSERT_FALSE(updated.has_value());
    EXPECT_EQ(updated.error().kind(), CaptureCardSdkError::Kind::UpdateFirmware);
}

} // namespace
