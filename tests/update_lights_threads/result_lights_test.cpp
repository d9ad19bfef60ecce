// The threads that show an update's outcome on the GPIO LED.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "support/debug_capture.h"
#include "support/light_card_fixture.h"

namespace {

using namespace std::chrono_literals;
using VideoConsoleCore::UpdateLightSetting;

// Fixture for the result-light thread. Its settings are stored directly, and LED bytes are read
// from the recorded MCU writes.
class ResultLightsTest : public telvoran::testing::LightCardTest {
protected:
    void setLight(VideoConsoleCore::UpdateLightPhase phase, uint8_t value, uint16_t period) {
        core.m_updateLights[phase] = UpdateLightSetting{value, period};
    }
    std::vector<uint8_t> ledValues() const {
        std::vector<uint8_t> values;
        for (const auto& write : mcu->writes()) {
            EXPECT_EQ(write.bytes.size(), 2u);
            EXPECT_EQ(write.bytes.at(0), 0xC8);
            values.push_back(write.bytes.at(1));
        }
        return values;
    }
};

// A failed result uses the failed-phase setting: 0x81 alternates with 0x83, one write every 400 ms
// on the fixture clock.
TEST_F(ResultLightsTest, FailLightBlinksItsValueAndOffEveryPeriod) {
    setLight(VideoConsoleCore::kLightPhaseFailed, 0x81, 400);
    setLight(VideoConsoleCore::kLightPhasePassed, 0x82, 0);
    // The first write is still the value itself, so the result light does not continue an update's
    // toggle parity.
    core.m_blinkCounter = 5;  // an update's steps left it odd
    ASSERT_TRUE(core.startResultLightsThread(false));
    ASSERT_TRUE(mcu->waitForWrites(5));
    core.stopResultLightsThread();
    // Stopping joins the thread, so it is no longer joinable.
    EXPECT_FALSE(core.m_hLightsThread.joinable());

    const auto writes = mcu->writes();
    const auto values = ledValues();
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(values[i], i % 2 == 0 ? 0x81 : 0x83) << i;
    }
    for (size_t i = 1; i < writes.size(); ++i) {
        EXPECT_EQ(writes[i].at - writes[i - 1].at, 400ms) << i;
    }
}

TEST_F(ResultLightsTest, PassLightWritesItsSteadyValueOnceThenOnlyWaits) {
    setLight(VideoConsoleCore::kLightPhasePassed, 0x82, 0);
    telvoran::testing::DebugCapture debug;
    ASSERT_TRUE(core.startResultLightsThread(true));
    ASSERT_TRUE(mcu->waitForWrites(1));
    const auto shownAt = clock.now();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(ledValues(), (std::vector<uint8_t>{0x82}));
    // A steady light is written once, and the thread then waits without advancing the fixture
    // clock.
    EXPECT_EQ(clock.now(), shownAt) << "a steady light sleeps no time away";

    // A new setting shows at once, then the light is steady again.
    EXPECT_TRUE(core.Set_Update_GPIO_LED_Lights(1, 0x80, 0));
    ASSERT_TRUE(mcu->waitForWrites(2));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(ledValues(), (std::vector<uint8_t>{0x82, 0x80}));

    core.stopResultLightsThread();
    // Each thread that is started prints its own exit line when it ends; two were started here.
    EXPECT_EQ(debug.text(), "Call Exit_UpdateFinish_Lights_Thread_0.\nCall Exit_UpdateFinish_Lights_Thread_1.\n");
}

TEST_F(ResultLightsTest, ANewResultLightReplacesTheOneBefore) {
    setLight(VideoConsoleCore::kLightPhasePassed, 0x82, 0);
    setLight(VideoConsoleCore::kLightPhaseFailed, 0x80, 0);
    ASSERT_TRUE(core.startResultLightsThread(true));
    ASSERT_TRUE(mcu->waitForWrites(1));
    // Starting a second result light ends the first, so the LED shows 0x82 and then 0x80.
    ASSERT_TRUE(core.startResultLightsThread(false));
    ASSERT_TRUE(mcu->waitForWrites(2));
    core.stopResultLightsThread();
    EXPECT_EQ(ledValues(), (std::vector<uint8_t>{0x82, 0x80}));
}

// Real time: a result light sleeping out its longest period stops at once.
class ResultLightsRealTimeTest : public ::testing::Test {
protected:
    // Detaches every simulated card from the SimBus singleton, so the next test starts with an
    // empty bus.
    void TearDown() override { telvoran::sim::SimBus::instance().detachAll(); }
};

// Uses the steady clock and the longest period, 3200 ms. Stopping or destroying the core must wake
// the sleeping thread within a second instead of letting it sleep out the period.
TEST_F(ResultLightsRealTimeTest, StopEndsASleepingResultLightAtOnce) {
    auto core = std::make_unique<VideoConsoleCore::VideoConsoleCoreImp>();
    auto card = telvoran::sim::SimBus::instance().attach({});
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(telvoran::testing::selectSimulatedCard(*core, *card));
    auto mcu = std::make_shared<telvoran::testing::RecordingI2cDevice>();
    card->attachI2cDevice(0x1A, mcu);
    core->m_deviceType = 13;
    core->m_updateLights[VideoConsoleCore::kLightPhaseFailed] = UpdateLightSetting{0x81, 3200};

    ASSERT_TRUE(core->startResultLightsThread(false));
    ASSERT_TRUE(mcu->waitForWrites(1));
    const auto stopStart = std::chrono::steady_clock::now();
    core->stopResultLightsThread();
    EXPECT_LT(std::chrono::steady_clock::now() - stopStart, 1s);

    // The core object's teardown stops a light that is still running.
    ASSERT_TRUE(core->startResultLightsThread(false));
    ASSERT_TRUE(mcu->waitForWrites(2));
    const auto teardownStart = std::chrono::steady_clock::now();
    core.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - teardownStart, 1s);
}

} // namespace
