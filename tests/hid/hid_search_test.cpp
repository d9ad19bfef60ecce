#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "hid/hid_device_search.h"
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
    // An input value range whose maximum lies below its minimum.
    SimCardConfig broken = cardWith(0x2700, "WANTED");
    broken.reportDescriptor = std::vector<uint8_t>{0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x19, 0x05,
                                                   0x29, 0x02, 0x75, 0x08, 0x95, 0x04, 0x81, 0x02, 0xC0};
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
