#include <ostream>
#include <algorithm>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "binding_fixture.h"
#include "hdmi/hdmi_info_parser.h"
#include "lib/process_state.h"
#include "log/record_capture.h"
#include "printers.h"

namespace capture_card::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Kind = CaptureCardSdkError::Kind;

class EnumerateTest : public BindingTest {
protected:
    std::vector<CaptureCardInfo> listed() const {
        auto cards = start_binding().enumerate();
        EXPECT_TRUE(cards.has_value()) << debug_text(cards.error());
        EXPECT_EQ(fake_sdk().lists_outstanding(), 0);
        EXPECT_EQ(fake_sdk().texts_outstanding(), 0);
        return cards ? *cards : std::vector<CaptureCardInfo>{};
    }

    static std::vector<std::string> serials(const std::vector<CaptureCardInfo>& cards) {
        std::vector<std::string> texts;
        for (const auto& card : cards) texts.push_back(card.serial);
        return texts;
    }

    static long selections() {
        const auto calls = fake_sdk().calls();
        return std::count(calls.begin(), calls.end(), "select_device");
    }
};

TEST_F(EnumerateTest, OneCardWithEverythingTheSdkTold) {
    FakeCard card;
    card.name = "Orvalt \xE9 card";  // a wide name cut to bytes need not be UTF-8
    card.mcu_version = "0e.06.80.0202ff";
    card.usb_type = 2;
    add_card(card);

    const auto cards = listed();

    ASSERT_EQ(cards.size(), 1u);
    const auto& info = cards[0];
    EXPECT_EQ(info.device_name, "Orvalt \xE9 card");
    EXPECT_EQ(info.serial, "SN0001");
    EXPECT_EQ(info.model_id, "2700");
    EXPECT_EQ(info.vendor_id, "ABCD");
    EXPECT_EQ(info.current_version, "0e.06.80.0202ff");
    EXPECT_EQ(info.firmware_file, image_name(CaptureCardModel::TARN));
    EXPECT_EQ(info.model, CaptureCardModel::TARN);
    EXPECT_EQ(info.hdmi_info, parse_hdmi_info(kSdkHdmiText).value());
    EXPECT_TRUE(info.update_available);
    EXPECT_EQ(info.usb_type, 2);
}

TEST_F(EnumerateTest, CardsInTheSdkOrderWithTheirModels) {
    add_card(card_of_model("2701", "PELL-1"));
    add_card(card_of_model("2700", "TARN-1"));

    const auto cards = listed();

    EXPECT_THAT(serials(cards), ElementsAre("PELL-1", "TARN-1"));
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0].model, CaptureCardModel::PELL);
    EXPECT_EQ(cards[0].firmware_file, image_name(CaptureCardModel::PELL));
    EXPECT_EQ(cards[1].model, CaptureCardModel::TARN);
}

TEST_F(EnumerateTest, NoCardGivesAnEmptyList) { EXPECT_THAT(listed(), IsEmpty()); }

TEST_F(EnumerateTest, FailedScanIsAnError) {
    fake_sdk().scan_succeeds = false;
    EXPECT_EQ(start_binding().enumerate().error(), Kind::ScanDeviceList);
}

TEST_F(EnumerateTest, UnsupportedCardsAreNeitherSelectedNorListed) {
    add_card(card_of_model("2702", "OTHER-1"));
    add_card(card_of_model("27000", "OTHER-2"));
    add_card(card_of_model("2700", "TARN-1"));

    EXPECT_THAT(serials(listed()), ElementsAre("TARN-1"));
    EXPECT_EQ(selections(), 1);
}

TEST_F(EnumerateTest, RefusedSelectionEndsTheEnumeration) {
    add_card(card_of_model("2700", "TARN-1"));
    auto refusing = card_of_model("2701", "PELL-1");
    refusing.selectable = false;
    add_card(refusing);
    add_card(card_of_model("2700", "TARN-2"));

    EXPECT_EQ(start_binding().enumerate().error(), Kind::SelectDevice);
    EXPECT_EQ(fake_sdk().lists_outstanding(), 0);
    EXPECT_EQ(selections(), 2);
}

struct SkipCase {
    const char* name;
    void (*spoil)(FakeCard&);
    const char* logged;
    friend void PrintTo(const SkipCase& c, std::ostream* out) { *out << c.name; }
};

class SkippedCard : public EnumerateTest, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(SkippedCard, IsLoggedAndTheNextCardIsStillListed) {
    logging::RecordCapture log;
    auto spoiled = card_of_model("2700", "SPOILED");
    GetParam().spoil(spoiled);
    add_card(spoiled);
    add_card(card_of_model("2701", "GOOD"));

    EXPECT_THAT(serials(listed()), ElementsAre("GOOD"));
    EXPECT_THAT(log.records_for("capture_card"),
                ::testing::Contains(logging::Record{"capture_card", logging::Level::Error, GetParam().logged}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SkippedCard,
    ::testing::Values(
        SkipCase{"HdmiQueryFails", [](FakeCard& card) { card.hdmi_query_succeeds = false; }, "GetHdmiInfo"},
        SkipCase{"HdmiTextTooShort", [](FakeCard& card) { card.hdmi_text = "[HDMI_info] 01 02"; },
                 "ParseHdmiInfo(InvalidString)"},
        SkipCase{"HdmiTextNotHex", [](FakeCard& card) { card.hdmi_text = "[HDMI_info] zz"; },
                 "ParseHdmiInfo(ParseInt(InvalidDigit))"},
        SkipCase{"VersionIsNull", [](FakeCard& card) { card.mcu_version = std::nullopt; }, "SdkStringIsNull"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(EnumerateTest, HdmiQueryWithoutTextParsesTheLastTextOfThisThread) {
    add_card(card_of_model("2700", "WITH-TEXT"));
    auto silent = card_of_model("2701", "SILENT");
    silent.hdmi_text = std::nullopt;
    add_card(silent);

    const auto cards = listed();

    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[1].hdmi_info, cards[0].hdmi_info);
}

TEST_F(EnumerateTest, HdmiTextOfAnotherThreadIsNotSeen) {
    const auto binding = start_binding();
    HDMI_INFO = kSdkHdmiText;
    auto silent = card_of_model("2700", "SILENT");
    silent.hdmi_text = std::nullopt;
    add_card(silent);
    logging::RecordCapture log;

    std::optional<Expected<std::vector<CaptureCardInfo>, CaptureCardSdkError>> cards;
    std::thread([&] { cards = binding.enumerate(); }).join();

    ASSERT_TRUE(cards->has_value());
    EXPECT_THAT(cards->value(), IsEmpty());
    EXPECT_THAT(log.records_for("capture_card"),
                ::testing::Contains(logging::Record{"capture_card", logging::Level::Error,
                                                    "ParseHdmiInfo(InvalidString)"}));
}

TEST_F(EnumerateTest, NullEntryTextEndsTheEnumeration) {
    for (const auto spoil : {+[](FakeCard& card) { card.serial = std::nullopt; },
                             +[](FakeCard& card) { card.vendor_id = std::nullopt; },
                             +[](FakeCard& card) { card.product_id = std::nullopt; }}) {
        fake_sdk().reset();
        INITIALIZED = false;
        auto card = card_of_model("2700", "TARN-1");
        spoil(card);
        add_card(card);

        EXPECT_EQ(start_binding().enumerate().error(), Kind::SdkStringIsNull);
        EXPECT_EQ(fake_sdk().lists_outstanding(), 0);
    }
}

struct VersionCase {
    const char* current;
    bool update_available;
    friend void PrintTo(const VersionCase& c, std::ostream* out) { *out << "\"" << c.current << "\""; }
};

class UpdateAvailable : public EnumerateTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(UpdateAvailable, FollowsTheVersionRule) {
    auto card = card_of_model("2700", "TARN-1");
    card.mcu_version = GetParam().current;
    add_card(card);

    const auto cards = listed();

    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].update_available, GetParam().update_available);
}

INSTANTIATE_TEST_SUITE_P(Versions, UpdateAvailable,
                         ::testing::Values(VersionCase{"ff.ff.ff.ffffff", true}, VersionCase{"", true},
                                           VersionCase{"0e.07.80.0202ff", false},
                                           VersionCase{"0f.00.80.0202ff", true},
                                           VersionCase{"0e.07.80.0201ff", false}));

TEST_F(EnumerateTest, GivesAnEmptyListWhileAnotherThreadWorksWithACard) {
    const auto binding = start_binding();
    add_card(card_of_model("2700", "TARN-1"));
    fake_sdk().hold_update = true;
    std::optional<Expected<bool, CaptureCardSdkError>> updated;
    std::thread updater([&] { updated = binding.update_firmware(); });
    while (!fake_sdk().update_started()) std::this_thread::yield();

    const auto cards = binding.enumerate();

    fake_sdk().release_update();
    updater.join();
    ASSERT_TRUE(cards.has_value());
    EXPECT_THAT(*cards, IsEmpty());
    EXPECT_EQ(*updated, (Expected<bool, CaptureCardSdkError>(true)));
    EXPECT_EQ(fake_sdk().lists_outstanding(), 0);
}

TEST_F(EnumerateTest, SelectionLockIsBrokenByAnAbnormalEnd) {
    const auto binding = start_binding();
    add_card(card_of_model("2700", "TARN-1"));
    fake_sdk().select_throws = true;

    EXPECT_ANY_THROW((void)binding.enumerate());
    fake_sdk().select_throws = false;

    EXPECT_EQ(fake_sdk().lists_outstanding(), 0);
    EXPECT_EQ(binding.enumerate().error(), Kind::LockSelectingDevice);
    EXPECT_EQ(binding.update_firmware().error(), Kind::LockSelectingDevice);
}

}  // namespace
}  // namespace capture_card::testing
