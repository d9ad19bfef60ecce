#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "hid/hid_api_call.h"
#include "sim/sim_bus.h"

namespace {

using namespace VideoConsoleCore;

TEST(HidApiCall, NumbersWithoutAnOperationReturnZeroAndLeaveStatusClear) {
    for (const uint32_t operation : {0u, 1u, 2u, 3u, 4u, 8u, 35u, 37u, 45u, 49u, 51u, 52u}) {
        HidReportPacket packet;
        HidCallStatus status{{7, 7}};
        EXPECT_EQ(HidApiCall(operation, packet, status), 0) << operation;
        EXPECT_EQ(status.word[0], 0u) << operation;
        EXPECT_EQ(status.word[1], 7u) << operation;
    }
}

class HidApiCallOnCard : public ::testing::Test {
protected:
    void SetUp() override {
        auto& bus = telvoran::sim::SimBus::instance();
        card = bus.attach({});
        ASSERT_NE(card, nullptr);
        device = bus.open(bus.interfacePaths().back());
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override { telvoran::sim::SimBus::instance().detachAll(); }

    std::shared_ptr<telvoran::sim::SimCard> card;
    std::unique_ptr<telvoran::platform::HidDevice> device;
};

TEST_F(HidApiCallOnCard, FailedInputReadReturnsOneWithFailureStatusAndKeepsTheReportId) {
    // A GPIO answer that nobody asked for: the strict card refuses it.
    std::array<uint8_t, 16> buffer{};
    buffer.fill(0xEE);
    HidReportPacket packet;
    packet.handle = device.get();
    packet.reportId = 2;
    packet.reportBuffer = buffer.data();
    packet.reportBufferCapacity = buffer.size();
    packet.reportLength = 0x0A10;
    HidCallStatus status{{0, 5}};
    EXPECT_EQ(HidApiCall(kHidOpGetInputReport, packet, status), 1);
    EXPECT_EQ(status.word[0], 1u);
    EXPECT_EQ(status.word[1], 5u) << "device calls leave the parser status alone";
    EXPECT_EQ(buffer[0], 2);
    EXPECT_EQ(buffer[1], 0xEE);
    ASSERT_EQ(card->trace().size(), 1u);
    EXPECT_EQ(card->trace()[0].declaredLength, 0x0A10u) << "the declared length reaches the card unchanged";
}

TEST_F(HidApiCallOnCard, ReadIntoABufferShorterThanTheReportFailsWithoutWritingPastIt) {
    std::array<uint8_t, 20> buffer{};
    HidReportPacket packet;
    packet.handle = device.get();
    packet.reportId = 2;
    packet.reportBuffer = buffer.data();
    packet.reportBufferCapacity = 8;  // the short-command report has 16 bytes
    packet.reportLength = 0x0410;
    HidCallStatus status;
    EXPECT_EQ(HidApiCall(kHidOpGetInputReport, packet, status), 1);
    EXPECT_EQ(status.word[0], 1u);
    for (size_t i = 1; i < buffer.size(); ++i) {
        EXPECT_EQ(buffer[i], 0) << i;
    }
}

TEST_F(HidApiCallOnCard, OutputLongerThanItsBufferIsNotSent) {
    std::array<uint8_t, 16> buffer{2, 6, 0x01};
    HidReportPacket packet;
    packet.handle = device.get();
    packet.reportBuffer = buffer.data();
    packet.reportBufferCapacity = 15;
    packet.reportLength = 16;
    HidCallStatus status;
    EXPECT_EQ(HidApiCall(kHidOpSetOutputReport, packet, status), 1);
    EXPECT_EQ(status.word[0], 1u);
    EXPECT_TRUE(card->trace().empty());
}

TEST(PackUsageValueArray, PacksTwelveBitValuesLeastSignificantBitFirst) {
    const uint32_t values[] = {0xABC, 0x123, 0xFFFF};
    std::vector<uint8_t> packed;
    uint32_t length = 0;
    ASSERT_EQ(packUsageValueArray(values, 3, 12, 3, packed, length), 1);
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(packed, (std::vector<uint8_t>{0xBC, 0x3A, 0x12, 0xFF, 0x0F}));
}

TEST(PackUsageValueArray, EdgeCases) {
    const uint32_t values[] = {0xDEADBEEF, 0x1, 0x2};
    std::vector<uint8_t> packed{1, 2, 3};
    uint32_t length = 9;
    EXPECT_EQ(packUsageValueArray(values, 3, 8, 0, packed, length), 0) << "report count 0";
    EXPECT_TRUE(packed.empty());
    EXPECT_EQ(length, 0u);

    ASSERT_EQ(packUsageValueArray(values, 3, 32, 1, packed, length), 1) << "values cut to the report count";
    EXPECT_EQ(packed, (std::vector<uint8_t>{0xEF, 0xBE, 0xAD, 0xDE}));

    ASSERT_EQ(packUsageValueArray(values, 1, 4, 3, packed, length), 1) << "fewer values than fields";
    EXPECT_EQ(packed, (std::vector<uint8_t>{0x0F, 0x00}));

    ASSERT_EQ(packUsageValueArray(values, 1, 40, 1, packed, length), 1) << "a field wider than a value";
    EXPECT_EQ(packed, (std::vector<uint8_t>{0xEF, 0xBE, 0xAD, 0xDE, 0x00}));
}

} // namespace
