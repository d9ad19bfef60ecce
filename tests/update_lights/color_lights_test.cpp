// Colour update lights: the light-controller sequence behind the MCU's bridge.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "support/light_card_fixture.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

class ColorLightsTest : public telvoran::testing::LightCardTest {
protected:
    void SetUp() override {
        LightCardTest::SetUp();
        // Type 6 is the colour-LED card, the one that takes the controller sequence.
        core.m_deviceType = 6;
    }
};

// Builds one bridge write: the fixed four-byte header, then the register, then the data length as
// a single byte, then the data. A length above 255 does not fit in that byte.
Bytes frame(uint8_t reg, Bytes data) {
    const Bytes header{0xCD, 0x02, 0xCE, 0x01, reg, static_cast<uint8_t>(data.size())};
    Bytes bytes(header.size() + data.size());
    std::copy(header.begin(), header.end(), bytes.begin());
    std::copy(data.begin(), data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(header.size()));
    return bytes;
}

// Leading count 15 (five LEDs × three bytes), then the same triple five times, giving 16 bytes.
Bytes fiveLeds(uint8_t c0, uint8_t c1, uint8_t c2) {
    Bytes block{15};
    for (int led = 0; led < 5; ++led) {
        block.insert(block.end(), {c0, c1, c2});
    }
    return block;
}

// Each phase alternates writes to register 0 and register 3, three pairs in all. Times are read
// from the fixture's clock, so the 500 ms and 10 ms gaps are exact.
TEST_F(ColorLightsTest, APhaseIsSixControllerWritesTenMsApartAfterHalfASecond) {
    const auto start = clock.now();
    core.Set_Update_Color_Lights(0);
    EXPECT_EQ(writtenBytes(), (std::vector<Bytes>{
                                  frame(0, {0x81, 0x60}),
                                  frame(3, fiveLeds(0xFF, 0x00, 0xA0)),
                                  frame(0, {0x80, 0x21}),
                                  frame(3, {1, 2}),
                                  frame(0, {0x80, 0x2F}),
                                  frame(3, {1, 1}),
                              }));
    const auto writes = mcu->writes();
    ASSERT_EQ(writes.size(), 6u);
    EXPECT_EQ(writes[0].at - start, 500ms);
    for (size_t i = 1; i < writes.size(); ++i) {
        EXPECT_EQ(writes[i].at - writes[i - 1].at, 10ms) << i;
    }
}

TEST_F(ColorLightsTest, EachPhaseShowsItsOwnColourAndEffect) {
    core.Set_Update_Color_Lights(2);
    core.m_updateColors[1] = {{0x01, 0x02, 0x03}, 7};
    core.Set_Update_Color_Lights(1);
    const auto bytes = writtenBytes();
    // Two phases of six writes each. Indexes 1 and 3 are phase 2's colour and effect, and indexes
    // 7 and 9 are phase 1's custom setting.
    ASSERT_EQ(bytes.size(), 12u);
    EXPECT_EQ(bytes[1], frame(3, fiveLeds(0xFF, 0x00, 0x00)));
    EXPECT_EQ(bytes[3], frame(3, {1, 1}));
    EXPECT_EQ(bytes[7], frame(3, fiveLeds(0x01, 0x02, 0x03)));
    EXPECT_EQ(bytes[9], frame(3, {1, 7}));
}

TEST_F(ColorLightsTest, TheSequenceStopsAtTheFirstRefusedWrite) {
    mcu->failWritesFrom(3);
    core.Set_Update_Color_Lights(0);
    // With writes failing from the third on, the third write is counted in writes() and nothing
    // after it is attempted.
    EXPECT_EQ(mcu->writes().size(), 3u);
}

TEST_F(ColorLightsTest, OtherPhasesShowNothing) {
    const auto start = clock.now();
    core.Set_Update_Color_Lights(3);
    core.Set_Update_Color_Lights(255);
    EXPECT_TRUE(mcu->writes().empty());
    // Unknown phases also skip the 500 ms wait, so the fixture clock does not move.
    EXPECT_EQ(clock.now(), start);
}

TEST_F(ColorLightsTest, AControllerWriteLongerThanOneFrameIsRefusedNotCut) {
    // 250 data bytes and the header would need a byte count of 256.
    EXPECT_FALSE(core.writeLightControllerRegister(3, Bytes(250, 0x11)));
    // The refusal comes before any bus traffic: neither the MCU nor the card's trace records
    // anything.
    EXPECT_TRUE(mcu->writes().empty());
    EXPECT_TRUE(card->trace().empty());
}

} // namespace
