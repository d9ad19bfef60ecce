// The exported GPIO light calls: register writes, settings, refusals.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include <spdlog/logger.h>
#include <spdlog/sinks/ostream_sink.h>

#include "support/debug_capture.h"
#include "support/light_card_fixture.h"

namespace {

using telvoran::testing::DebugCapture;
using telvoran::testing::DeviceStateInfos;
using VideoConsoleCore::UpdateLightPhase;
using VideoConsoleCore::UpdateLightSetting;
using VideoConsoleCore::VideoConsoleCoreImp;
using Bytes = std::vector<uint8_t>;

// Sends the core's logger to a string stream with the "%v" pattern, so only message text is kept.
// Debug output is cleared after the base SetUp so that setup output does not count.
class GpioLedTest : public telvoran::testing::LightCardTest {
protected:
    void SetUp() override {
        LightCardTest::SetUp();
        core.m_logger = std::make_shared<spdlog::logger>(
            "gpio_led_test", std::make_shared<spdlog::sinks::ostream_sink_st>(fileLogText));
        core.m_logger->set_pattern("%v");
        debug.clear();
    }

    // Reads the settings of phases 0 to 2 through updateLight, in phase order.
    std::vector<UpdateLightSetting> lights() const {
        std::vector<UpdateLightSetting> all;
        for (uint8_t phase = 0; phase < 3; ++phase) {
            all.push_back(core.updateLight(static_cast<UpdateLightPhase>(phase)));
        }
        return all;
    }

    std::ostringstream fileLogText;
    DebugCapture debug;
};

// Matches an UpdateLightSetting by both its value and its blink period.
MATCHER_P2(LightIs, value, period, "") { return arg.value == value && arg.blinkPeriodMs == period; }

TEST_F(GpioLedTest, SetGpioLedWritesEachLedValueToRegisterC8) {
    for (uint8_t value = 0x80; value <= 0x83; ++value) {
        EXPECT_TRUE(core.Set_GPIO_LED(value));
    }
    // Each accepted value 0x80 to 0x83 produces one write of {0xC8, value}.
    EXPECT_EQ(writtenBytes(), (std::vector<Bytes>{{0xC8, 0x80}, {0xC8, 0x81}, {0xC8, 0x82}, {0xC8, 0x83}}));
}

TEST_F(GpioLedTest, SetGpioLedReportsAWriteTheCardRefused) {
    mcu->failWritesFrom(1);
    // Writes fail from the first one on, so the call's only register write is refused.
    EXPECT_FALSE(core.Set_GPIO_LED(0x82));
}

TEST_F(GpioLedTest, SetGpioLedRefusesValuesOutsideTheLedRange) {
    // Values below 0x80 or above 0x83 are refused. Each refusal prints the text once to the debug
    // output and also logs it to the file, but queues no device-state info and writes nothing.
    for (uint8_t value : {0x00, 0x7F, 0x84, 0xFF}) {
        EXPECT_FALSE(core.Set_GPIO_LED(value)) << int(value);
    }
    std::string fourRefusals;
    for (int i = 0; i < 4; ++i) {
        fourRefusals += "input Set_GPIO_LED value is wrong!\n";
    }
    EXPECT_EQ(debug.text(), fourRefusals);
    EXPECT_THAT(fileLogText.str(), ::testing::HasSubstr("input Set_GPIO_LED value is wrong!"));
    EXPECT_TRUE(mcu->writes().empty());
    EXPECT_TRUE(DeviceStateInfos::take().empty());
}

TEST_F(GpioLedTest, PeriodsAreBroughtIntoTheBlinkRange) {
    const std::vector<std::pair<uint16_t, uint16_t>> periods{
        {0, 0},       {1, 100},      {50, 100},     {99, 100},     {100, 100},
        {400, 400},   {3200, 3200},  {3201, 3200},  {5000, 3200},  {65535, 3200},
    };
    for (const auto& [given, stored] : periods) {
        // Set to 1 before every call, so each call is seen to clear the flag.
        core.m_steadyLightWritten = 1;
        EXPECT_TRUE(core.Set_Update_GPIO_LED_Lights(0, 0x81, given));
        EXPECT_THAT(core.updateLight(VideoConsoleCore::kLightPhaseUpdating), LightIs(0x81, stored)) << given;
        EXPECT_EQ(core.m_steadyLightWritten.load(), 0u) << "a new setting is shown again";
    }
    EXPECT_TRUE(mcu->writes().empty()) << "a setting is only stored";
}

TEST_F(GpioLedTest, EachPhaseKeepsItsOwnSetting) {
    EXPECT_TRUE(core.Set_Update_GPIO_LED_Lights(2, 0x80, 700));
    EXPECT_TRUE(core.Set_Update_GPIO_LED_Lights(1, 0x83, 0));
    // Phase 0 is never set, so it keeps its zero setting.
    EXPECT_THAT(lights(), ::testing::ElementsAre(LightIs(0, 0), LightIs(0x83, 0), LightIs(0x80, 700)));
}

// One refused call: the card type it runs on, the exact debug text, the single device-state info
// it queues, and a substring expected in the file log.
struct Refusal {
    const char* name;
    uint8_t deviceType;
    std::function<bool(VideoConsoleCoreImp&)> call;
    std::string console;
    std::string callbackInfo;
    std::string fileLog;  // empty: nothing is logged to the file
};

TEST_F(GpioLedTest, RefusalsReportTheirTextsAndChangeNothing) {
    // Builds a Set_Update_GPIO_LED_Lights call for the given phase and value, with the period
    // fixed at 400.
    const auto setUpdate = [](uint8_t phase, uint8_t value) {
        return [=](VideoConsoleCoreImp& c) { return c.Set_Update_GPIO_LED_Lights(phase, value, 400); };
    };
    const auto setLed = [](VideoConsoleCoreImp& c) { return c.Set_GPIO_LED(0x81); };
    const std::string updateNoDevice = "[Set_Update_GPIO_LED_Lights] No valid device found.\n";
    const std::string updateNotValid = "[Set_Update_GPIO_LED_Lights] Not valid device";
    const std::string badValue = "[Set_Update_GPIO_LED_Lights] No valid input value";
    // The rows fix the order of the checks. A card without the GPIO LED is refused before the
    // value is examined (type 6 with 0x90). The value is checked before the phase (type 14, phase
    // 3, 0x90). A bad phase reports the same texts as a card without the LED. Only a bad value
    // reaches the file log.
    const std::vector<Refusal> refusals{
        {"phase 3 on a GPIO-LED card", 14, setUpdate(3, 0x81), updateNoDevice, updateNotValid, ""},
        {"the value is tested before the phase", 14, setUpdate(3, 0x90), badValue + "\n", badValue, badValue},
        {"invalid value", 7, setUpdate(0, 0x7F), badValue + "\n", badValue, badValue},
        {"update lights on a card without lights", 16, setUpdate(0, 0x81), updateNoDevice, updateNotValid, ""},
        {"update lights on a colour-LED card", 6, setUpdate(0, 0x90), updateNoDevice, updateNotValid, ""},
        {"GPIO LED on a card without lights", 16, setLed, "[Set_GPIO_LED] No valid device found.\n",
         "[Set_GPIO_LED] Not valid device", ""},
        {"GPIO LED on a colour-LED card", 6, setLed, "[Set_GPIO_LED] No valid device found.\n",
         "[Set_GPIO_LED] Not valid device", ""},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        core.m_deviceType = refusal.deviceType;
        debug.clear();
        fileLogText.str("");
        EXPECT_FALSE(refusal.call(core));
        EXPECT_EQ(debug.text(), refusal.console);
        EXPECT_THAT(DeviceStateInfos::take(), ::testing::ElementsAre(refusal.callbackInfo));
        if (refusal.fileLog.empty()) {
            EXPECT_EQ(fileLogText.str(), "");
        } else {
            EXPECT_THAT(fileLogText.str(), ::testing::HasSubstr(refusal.fileLog));
        }
        // No refusal changes any phase's setting.
        EXPECT_THAT(lights(), ::testing::Each(LightIs(0, 0)));
    }
    EXPECT_TRUE(mcu->writes().empty());
}

TEST_F(GpioLedTest, CallsWaitForInitialisationAndSelection) {
    struct Guard {
        uint8_t initialized;
        uint8_t selected;
        std::string text;
    };
    // Initialisation is checked before selection. Each refused call prints exactly one line and
    // does nothing else.
    const std::vector<Guard> guards{
        {0, 0, "Please Initialization First!  ->  KOVRSDK_Init()\n"},
        {0, 1, "Please Initialization First!  ->  KOVRSDK_Init()\n"},
        {1, 0, "Please Select Device First!   ->  KOVRSDK_Select_Device()\n"},
    };
    for (const Guard& guard : guards) {
        core.m_initialized = guard.initialized;
        core.m_deviceSelected = guard.selected;
        debug.clear();
        EXPECT_FALSE(core.Set_GPIO_LED(0x81));
        EXPECT_FALSE(core.Set_Update_GPIO_LED_Lights(0, 0x81, 400));
        EXPECT_EQ(debug.text(), guard.text + guard.text);
    }
    EXPECT_TRUE(mcu->writes().empty());
    EXPECT_TRUE(DeviceStateInfos::take().empty());
    EXPECT_THAT(lights(), ::testing::Each(LightIs(0, 0)));
}

// The light defaults are applied per card type: cards with a GPIO update LED get fixed per-phase
// settings, types 6 and 8 get fixed colours and effects, and every other setting is left as it
// was.
TEST_F(GpioLedTest, SelectionDefaultsReplaceEarlierSettingsOnCardsWithLights) {
    const VideoConsoleCore::UpdateColorSetting custom{{1, 2, 3}, 4};
    const auto colorIs = [](const VideoConsoleCore::UpdateColorSetting& color, std::array<uint8_t, 4> expected) {
        return std::array<uint8_t, 4>{color.colors[0], color.colors[1], color.colors[2], color.effect} == expected;
    };
    for (uint8_t type : {14, 13, 11, 10, 7, 6, 8, 16, 255}) {
        SCOPED_TRACE(int(type));
        // Every phase is seeded with a setting that no default produces, so a kept setting can be
        // told apart from a replaced one.
        for (auto& light : core.m_updateLights) {
            light = UpdateLightSetting{0x80, 1000};
        }
        core.m_updateColors.fill(custom);
        core.m_deviceType = type;
        core.applyUpdateLightDefaults();
        if (VideoConsoleCore::hasGpioUpdateLed(type)) {
            EXPECT_THAT(lights(), ::testing::ElementsAre(LightIs(0x81, 400), LightIs(0x82, 0), LightIs(0x81, 0)));
        } else {
            EXPECT_THAT(lights(), ::testing::Each(LightIs(0x80, 1000)));
        }
        if (type == 6 || type == 8) {
            EXPECT_TRUE(colorIs(core.m_updateColors[0], {0xFF, 0x00, 0xA0, 2}));
            EXPECT_TRUE(colorIs(core.m_updateColors[1], {0xFF, 0x00, 0xA0, 1}));
            EXPECT_TRUE(colorIs(core.m_updateColors[2], {0xFF, 0x00, 0x00, 1}));
        } else {
            for (const auto& color : core.m_updateColors) {
                EXPECT_TRUE(colorIs(color, {1, 2, 3, 4}));
            }
        }
    }
}

} // namespace
