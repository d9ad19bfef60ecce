#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "hid/hid_device_search.h"
#include "platform/hid_collection_path.h"
#include "sim/sim_bus.h"

namespace {

using namespace VideoConsoleCore;
using telvoran::sim::SimBus;
using telvoran::sim::SimCardConfig;

SimCardConfig cardWith(uint16_t productId, std::string serial) {
    SimCardConfig config;
    config.identity.productId = productId;
    config.identity.serial = std::move(serial);
    return config;
}

class HidSearch : public ::testing::Test {
protected:
    void TearDown() override { SimBus::instance().detachAll(); }

    void attachOthers(int others) {
        for (int i = 0; i < others; ++i) {
            ASSERT_NE(SimBus::instance().attach(cardWith(0x2701, fmt::format("OTHER{}", i))), nullptr);
        }
    }

    std::vector<HidDeviceRecord> records;
    uint32_t count = 99;
};

TEST_F(HidSearch, NoMatchGivesNoListAndNoIndex) {
    attachOthers(3);
    ASSERT_TRUE(setHidSearchTarget(0xABCD, 0x2700, "WANTED"));
    EXPECT_TRUE(findKnownHidDevices(records, count));
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(count, 3u) << "the number of interfaces walked";
    EXPECT_EQ(g_SelectedHidIndex, kNoHidIndex);
    EXPECT_EQ(g_HidDeviceFound, 0u);
}

TEST_F(HidSearch, MatchAtTheTwentyFifthInterfaceGrowsTheArrayOnce) {
    attachOthers(24);
    ASSERT_NE(SimBus::instance().attach(cardWith(0x2700, "WANTED")), nullptr);
    ASSERT_TRUE(setHidSearchTarget(0xABCD, 0x2700, "WANTED"));
    ASSERT_TRUE(findKnownHidDevices(records, count));
    ASSERT_EQ(records.size(), 40u);
    EXPECT_EQ(count, 24u);
    EXPECT_EQ(g_SelectedHidIndex, 24u);
    EXPECT_EQ(g_HidDeviceFound, 1u);
    for (uint32_t i = 0; i < 24; ++i) {
        EXPECT_FALSE(records[i].isOpen()) << i;
    }
    const HidDeviceRecord& found = records[24];
    ASSERT_TRUE(found.isOpen());
    EXPECT_EQ(found.attributes.productId, 0x2700);
    EXPECT_EQ(found.report(telvoran::platform::HidReportType::Output).valueCaps.size(), 3u);
    EXPECT_EQ(found.report(telvoran::platform::HidReportType::Input).reportBuffer.size(), 4100u);
}

TEST_F(HidSearch, FirstMatchInEnumerationOrderWins) {
    attachOthers(1);
    ASSERT_NE(SimBus::instance().attach(cardWith(0x2700, "WANTED")), nullptr);
    ASSERT_NE(SimBus::instance().attach(cardWith(0x2700, "WANTED")), nullptr);
    ASSERT_TRUE(setHidSearchTarget(0xABCD, 0x2700, "WANTED"));
    ASSERT_TRUE(findKnownHidDevices(records, count));
    EXPECT_EQ(g_SelectedHidIndex, 1u);
    EXPECT_EQ(records.size(), 20u);
}

TEST_F(HidSearch, SerialMustMatchByteForByte) {
    ASSERT_NE(SimBus::instance().attach(cardWith(0x2700, "Serial-01")), nullptr);
    for (const char* target : {"SERIAL-01", "Serial-0", "Serial-01 "}) {
        ASSERT_TRUE(setHidSearchTarget(0xABCD, 0x2700, target));
        ASSERT_TRUE(findKnownHidDevices(records, count));
        EXPECT_EQ(g_SelectedHidIndex, kNoHidIndex) << target;
    }
    ASSERT_TRUE(setHidSearchTarget(0xABCD, 0x2700, "Serial-01"));
    ASSERT_TRUE(findKnownHidDevices(records, count));
    EXPECT_EQ(g_SelectedHidIndex, 0u);
}

TEST_F(HidSearch, OverlongSerialsAreRefusedNotCut) {
    const std::string longest(kSelectedSerialSize - 1, 'S');
    EXPECT_TRUE(setHidSearchTarget(0xABCD, 0x2700, longest));
    EXPECT_FALSE(setHidSearchTarget(0x1111, 0x2222, longest + "S"));
    EXPECT_EQ(g_SelectedVid, 0xABCD) << "a refused target changes nothing";

    // A card whose serial is longer than the search can hold must not match
    // the target that a cut serial would equal.
    ASSERT_NE(SimBus::instance().attach(cardWith(0x2700, longest + "XYZ")), nullptr);
    ASSERT_TRUE(findKnownHidDevices(records, count));
    EXPECT_EQ(g_SelectedHidIndex, kNoHidIndex);
}

TEST_F(HidSearch, MatchingInterfaceWhoseRecordCannotBeFilledIsNotFound) {
    // Three values each way, the first input a range whose maximum lies
    // below its minimum.
    SimCardConfig broken = cardWith(0x2700, "WANTED");
    broken.reportDescriptor = std::vector<uint8_t>{
        0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x04, 0x09, 0x01, 0x91, 0x02, 0x09, 0x02,
        0x91, 0x02, 0x09, 0x03, 0x91, 0x02, 0x19, 0x05, 0x29, 0x02, 0x81, 0x02, 0x09, 0x02, 0x81, 0x02, 0x09,
        0x03, 0x81, 0x02, 0xC0};
    ASSERT_NE(SimBus::instance().attach(broken), nullptr);
    ASSERT_TRUE(setHidSearchTarget(0xABCD, 0x2700, "WANTED"));
    ASSERT_TRUE(findKnownHidDevices(records, count));
    EXPECT_EQ(g_SelectedHidIndex, kNoHidIndex);
    EXPECT_TRUE(records.empty());

    // A usable interface of the same card later in the walk is found.
    ASSERT_NE(SimBus::instance().attach(cardWith(0x2700, "WANTED")), nullptr);
    ASSERT_TRUE(findKnownHidDevices(records, count));
    EXPECT_EQ(g_SelectedHidIndex, 1u);
}

TEST_F(HidSearch, EachTopLevelCollectionIsAnInterfaceAndTheCardsOneIsFound) {
    attachOthers(1);
    SimCardConfig mediaKeysFirst = cardWith(0x2700, "WANTED");
    mediaKeysFirst.layout.consumerControlFirst = true;
    ASSERT_NE(SimBus::instance().attach(mediaKeysFirst), nullptr);

    const std::vector<std::string> paths = SimBus::instance().interfacePaths();
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths[0].find("&col"), std::string::npos) << "one collection keeps its node's path";
    const std::string node = telvoran::platform::collectionAddressOf(paths[1]).nodePath;
    EXPECT_EQ(paths[1], node + "&col01");
    EXPECT_EQ(paths[2], node + "&col02");
    const auto second = SimBus::instance().open(paths[2]);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->topLevelCollection(), 1u);
    for (const std::string& other : {node, node + "&col03", node + "&col2", node + "&col00", node + "&col+1"}) {
        EXPECT_EQ(SimBus::instance().open(other), nullptr) << other;
    }

    ASSERT_TRUE(setHidSearchTarget(0xABCD, 0x2700, "WANTED"));
    ASSERT_TRUE(findKnownHidDevices(records, count));
    ASSERT_EQ(g_SelectedHidIndex, 2u) << "the consumer-control collection is not the card's interface";
    EXPECT_FALSE(records[1].isOpen());
    const HidDeviceRecord& found = records[2];
    ASSERT_TRUE(found.isOpen());
    EXPECT_EQ(found.devicePath, paths[2]);
    EXPECT_EQ(found.caps.usagePage, 0xFF00);
    EXPECT_EQ(found.caps.usage, 0x01);
    EXPECT_EQ(found.caps.numberInputButtonCaps, 0) << "the media keys belong to the other interface";
    EXPECT_EQ(found.caps.numberInputValueCaps, 3);
    EXPECT_EQ(found.caps.numberOutputValueCaps, 3);
    EXPECT_EQ(found.report(telvoran::platform::HidReportType::Output).valueCaps[0].bitSize, 8);
}

TEST_F(HidSearch, OverlappedOpenReopensAndStaysOpen) {
    ASSERT_NE(SimBus::instance().attach(cardWith(0x2700, "WANTED")), nullptr);
    ASSERT_TRUE(setHidSearchTarget(0xABCD, 0x2700, "WANTED"));
    HidDeviceRecord record;
    ASSERT_TRUE(openHidDevice(SimBus::instance().interfacePaths()[0], 1, 1, 1, 0, record));
    EXPECT_TRUE(record.isOpen());
    EXPECT_EQ(record.overlapped, 1u);
    closeHidDevice(record);
    EXPECT_FALSE(record.isOpen());
    EXPECT_TRUE(record.reports[1].reportBuffer.empty());
    closeHidDevice(record);  // safe twice
}

} // namespace
