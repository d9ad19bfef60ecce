// The exported light calls forward to the process-wide core object.
#include <gtest/gtest.h>

#include "core/video_console_core.h"
#include "support/debug_capture.h"

namespace {

using VideoConsoleCore::g_VideoConsoleCore;

// The process-wide core starts uninitialised, so each export prints the initialisation text once
// and returns false.
TEST(LightExports, RefuseBeforeInitialisation) {
    telvoran::testing::DebugCapture debug;
    EXPECT_FALSE(KOVRSDK_Set_GPIO_LED(0x81));
    EXPECT_FALSE(KOVRSDK_Set_Update_GPIO_LED_Lights(0, 0x81, 400));
    EXPECT_EQ(debug.text(), "Please Initialization First!  ->  KOVRSDK_Init()\n"
                            "Please Initialization First!  ->  KOVRSDK_Init()\n");
}

// Phase 1 arrives in the passed slot with value 0x82 and period 400, which shows the order in
// which the export forwards its arguments.
TEST(LightExports, UpdateLightsPassPhaseValueAndPeriodInThatOrder) {
    g_VideoConsoleCore.m_initialized = 1;
    g_VideoConsoleCore.m_deviceSelected = 1;
    g_VideoConsoleCore.m_deviceType = 14;
    EXPECT_TRUE(KOVRSDK_Set_Update_GPIO_LED_Lights(1, 0x82, 400));
    const auto light = g_VideoConsoleCore.updateLight(VideoConsoleCore::kLightPhasePassed);
    // The global core is put back before the checks run, so later tests in the process see it
    // uninitialised.
    g_VideoConsoleCore.m_initialized = 0;
    g_VideoConsoleCore.m_deviceSelected = 0;
    g_VideoConsoleCore.m_deviceType = 0;
    EXPECT_EQ(light.value, 0x82);
    EXPECT_EQ(light.blinkPeriodMs, 400);
}

} // namespace
