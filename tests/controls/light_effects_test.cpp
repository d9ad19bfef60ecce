// Colour previews and light modes as the light controller receives them,
// the bridge access word around them, and the waits for the
// microcontroller's I2C bridge, bounded when the card stops answering.
#include <array>

#include "controls/controls_fixture.h"

namespace {

using telvoran::testing::ControlsTest;
using Bytes = std::vector<uint8_t>;
using ControllerWrites = std::vector<std::pair<uint8_t, Bytes>>;
using Words = std::vector<std::pair<uint32_t, uint32_t>>;

constexpr uint32_t kAccessWord = 0x3FF0000;

class LightEffects : public ControlsTest {
protected:
    ControllerWrites controllerWrites() const {
        ControllerWrites writes;
        for (const auto& write : mcu->lightController()->writes()) {
            writes.emplace_back(write.reg, write.data);
        }
        return writes;
    }

    // Leaves the bridge busy for good: the status reads non-zero once a
    // transfer was started.
    void jamBridge() {
        const uint8_t byte = 0;
        ASSERT_TRUE(core.Write_Light_Chip_Reg(1, 7, 1, &byte));
        mcu->setBridgeStuckBusy(true);
        forgetTraffic();
    }
};

TEST_F(LightEffects, APreviewShowsOneColourOnFiveLedsInsideTheAccessWord) {
    core.Preview_Light_Color({0x11, 0x22, 0x33});
    Bytes colors{15};
    for (int led = 0; led < 5; ++led) {
        colors.insert(colors.end(), {0x11, 0x22, 0x33});
    }
    EXPECT_EQ(controllerWrites(), (ControllerWrites{{0, {0x81, 0x60}},
                                                    {3, colors},
                                                    {0, {0x80, 0x21}},
                                                    {3, {1, 1}},
                                                    {0, {0x80, 0x2F}},
                                                    {3, {1, 1}}}));
    EXPECT_EQ(memoryWordWrites(), (Words{{kAccessWord, 0x80000000}, {kAccessWord, 0x80000001}}));
    EXPECT_EQ(mcuRegistersRead().front(), 0xCF) << "the bridge must be idle first";
    EXPECT_EQ(elapsedMs(), 0.0) << "no pauses between the writes";
}

TEST_F(LightEffects, ALightModeIsFourWritesFiftyMillisecondsApart) {
    core.Apply_Light_Mode(6);
    EXPECT_EQ(controllerWrites(),
              (ControllerWrites{{0, {0x80, 0x21}}, {1, {6}}, {0, {0x80, 0x2F}}, {1, {1}}}));
    const auto writes = mcu->lightController()->writes();
    ASSERT_EQ(writes.size(), 4u);
    for (size_t i = 1; i < writes.size(); ++i) {
        EXPECT_EQ(writes[i].at - writes[i - 1].at, std::chrono::milliseconds(50));
    }
    EXPECT_EQ(elapsedMs(), 150.0) << "no pause after the last write";
    EXPECT_TRUE(memoryWordWrites().empty());
    EXPECT_TRUE(mcuRegistersRead().empty()) << "a light mode does not wait for the bridge";
}

TEST_F(LightEffects, AFailedControllerWriteEndsTheSequenceAndStillEndsLightAccess) {
    mcu->nakRegister(0xCD);
    const std::array<uint8_t, 16> block{15};
    EXPECT_FALSE(core.Write_Light_Colors(block));
    EXPECT_EQ(memoryWordWrites(), (Words{{kAccessWord, 0x80000000}, {kAccessWord, 0x80000001}}));
    EXPECT_EQ(card->memoryWord(kAccessWord), 0x80000001u);

    forgetTraffic();
    const double start = elapsedMs();
    core.Apply_Light_Mode(4);
    EXPECT_EQ(mcuWrites().size(), 0u);
    EXPECT_EQ(elapsedMs() - start, 0.0) << "ends silently at the first failure";
}

TEST_F(LightEffects, TheStatusPollGivesUpAfterElevenBusyReads) {
    jamBridge();
    EXPECT_FALSE(core.Poll_MCU_I2C_Status());
    EXPECT_EQ(mcuRegistersRead(), Bytes(11, 0xCF));
    EXPECT_EQ(elapsedMs(), 50.0) << "ten 5 ms pauses";

    mcu->setBridgeStuckBusy(false);
    mcu->setBridgeBusyReads(3);
    ASSERT_TRUE(core.Write_Light_Chip_Reg(1, 7, 1, std::array<uint8_t, 1>{0}.data()));
    forgetTraffic();
    EXPECT_TRUE(core.Poll_MCU_I2C_Status());
    EXPECT_EQ(mcuRegistersRead(), Bytes(4, 0xCF));
}

TEST_F(LightEffects, ABridgeThatStaysBusyEndsThePreviewWithinASecond) {
    jamBridge();
    const std::array<uint8_t, 16> block{15};
    EXPECT_FALSE(core.Write_Light_Colors(block));
    EXPECT_LE(elapsedMs(), 1000.0);
    EXPECT_TRUE(memoryWordWrites().empty()) << "light access never began";
    EXPECT_TRUE(controllerWrites().empty());
}

TEST_F(LightEffects, ACardThatStopsAnsweringInAWaitEndsItWithinASecond) {
    struct Case {
        const char* name;
        std::function<bool(Core&)> wait;
    };
    const std::array<uint8_t, 16> block{15};
    const std::vector<Case> cases{
        {"status poll", [](Core& c) { return c.Poll_MCU_I2C_Status(); }},
        {"colour write", [&block](Core& c) { return c.Write_Light_Colors(block); }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        plug({});
        jamBridge();
        clock.atSleep(3, [this] { card->stopAnswering(true); });
        const double start = elapsedMs();
        EXPECT_FALSE(row.wait(core));
        // Three 5 ms pauses, then one exchange that times out after 1 s.
        EXPECT_LE(elapsedMs() - start, 1015.0 + 1.0);
    }
}

TEST_F(LightEffects, ACardThatVanishesOrWasNeverSelectedEndsTheWaitAtOnce) {
    card->vanishAfter(card->exchangeCount() + 1);
    const std::array<uint8_t, 16> block{15};
    EXPECT_FALSE(core.Write_Light_Colors(block));
    EXPECT_EQ(elapsedMs(), 0.0);

    VideoConsoleCore::VideoConsoleCoreImp unselected;
    EXPECT_FALSE(unselected.Write_Light_Colors(block));
    EXPECT_FALSE(unselected.Poll_MCU_I2C_Status());
}

} // namespace
