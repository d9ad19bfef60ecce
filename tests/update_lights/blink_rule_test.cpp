// The blink steps the update engines take while an update runs.
#include <gtest/gtest.h>

#include <chrono>

#include "support/light_card_fixture.h"

namespace {

using namespace std::chrono_literals;
using VideoConsoleCore::UpdateLightSetting;
using Bytes = std::vector<uint8_t>;

// Fixture whose helpers store an updating-phase light directly and read back the LED bytes the
// card received.
class BlinkRuleTest : public telvoran::testing::LightCardTest {
protected:
    // Assigns the field directly, so the value and period are kept exactly as given, without the
    // range clamping that Set_Update_GPIO_LED_Lights applies.
    void setUpdatingLight(uint8_t value, uint16_t period) {
        core.m_updateLights[VideoConsoleCore::kLightPhaseUpdating] = UpdateLightSetting{value, period};
    }
    // Each write must be two bytes addressed to register 0xC8; a write of another shape fails the
    // test, but its second byte is still collected.
    std::vector<uint8_t> ledValues() const {
        std::vector<uint8_t> values;
        for (const Bytes& bytes : writtenBytes()) {
            EXPECT_EQ(bytes.size(), 2u);
            EXPECT_EQ(bytes.at(0), 0xC8);
            values.push_back(bytes.at(1));
        }
        return values;
    }
};

TEST_F(BlinkRuleTest, BlinkStepTogglesABlinkingLightAndRepeatsASteadyOne) {
    setUpdatingLight(0x81, 400);
    core.blinkStep();
    core.blinkStep();
    core.blinkStep();
    setUpdatingLight(0x80, 0);
    core.blinkStep();
    core.blinkStep();
    // A blinking light alternates between its value and 0x83, starting with the value: 0x81, 0x83,
    // 0x81. A period of 0 writes the same value on every step.
    EXPECT_EQ(ledValues(), (Bytes{0x81, 0x83, 0x81, 0x80, 0x80}));
}

TEST_F(BlinkRuleTest, TimedStepTogglesOnlyAfterMoreThanTheGate) {
    setUpdatingLight(0x82, 400);
    core.timedBlinkStep(400);  // the first timed step after load toggles at once
    // Exactly 400 ms later is not past a 400 ms gate, so nothing is written; one more millisecond
    // toggles to 0x83, and an immediate further step is gated again.
    clock.advance(400ms);
    core.timedBlinkStep(400);
    clock.advance(1ms);
    core.timedBlinkStep(400);
    core.timedBlinkStep(400);
    EXPECT_EQ(ledValues(), (Bytes{0x82, 0x83}));

    // After the gate restarts, 800 ms is again not enough for an 800 ms gate, and 801 ms toggles
    // back to 0x82.
    core.restartBlinkGate();
    clock.advance(800ms);
    core.timedBlinkStep(800);
    clock.advance(1ms);
    core.timedBlinkStep(800);
    EXPECT_EQ(ledValues(), (Bytes{0x82, 0x83, 0x82}));
}

TEST_F(BlinkRuleTest, TimedStepWritesASteadyLightOnceUntilItIsMarkedUnwritten) {
    setUpdatingLight(0x80, 0);
    for (int step = 0; step < 3; ++step) {
        clock.advance(1s);
        core.timedBlinkStep(400);
    }
    // Three timed steps a second apart write the steady value only once; marking it unwritten
    // allows exactly one more write.
    core.markSteadyLightUnwritten();
    core.timedBlinkStep(400);
    core.timedBlinkStep(400);
    EXPECT_EQ(ledValues(), (Bytes{0x80, 0x80}));
}

TEST_F(BlinkRuleTest, CardsWithoutAGpioLedAreLeftAlone) {
    setUpdatingLight(0x81, 400);
    // None of these card types has a GPIO LED, so no step writes anything and no result-light
    // thread is started.
    for (uint8_t type : {6, 8, 16, 255}) {
        core.m_deviceType = type;
        core.blinkStep();
        core.blinkToggleStep();
        core.timedBlinkStep(400);
        EXPECT_FALSE(core.startResultLightsThread(true));
    }
    EXPECT_TRUE(mcu->writes().empty());
    EXPECT_FALSE(core.m_hLightsThread.joinable());
}

TEST(BurstBlinkGate, RoundsThePeriodUpToWholeStepsOf400Ms) {
    const std::vector<std::pair<uint16_t, uint32_t>> gates{
        {1, 400}, {400, 400}, {401, 800}, {800, 800}, {801, 1200}, {3200, 3200},
    };
    for (const auto& [period, gate] : gates) {
        // The gate is the period rounded up to a multiple of 400 ms: 401 becomes 800 and 801
        // becomes 1200, while exact multiples stay the same.
        EXPECT_EQ(VideoConsoleCore::burstBlinkGateMs(period), gate) << period;
    }
}

} // namespace
