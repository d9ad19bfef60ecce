// Alone in its program: a scan that runs before anything else touched the
// HID backend still sees the models named in the environment.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/video_console_core.h"
#include "sim/sim_bus.h"

namespace {

TEST(SimulatedCardsFromEnvironment, TheFirstScanFindsThem) {
    ASSERT_EQ(setenv("TELVORAN_SIMULATED_CARDS", "TARN", 1), 0);
    VideoConsoleCore::VideoConsoleCoreImp core;
    core.m_initialized = 1;
    core.m_settings = {{"DevIDNum", "1"}, {"DevDrvID0", "VID_ABCD&PID_2700"}};
    DeviceListEntry* list = nullptr;
    uint16_t count = 0;
    ASSERT_TRUE(core.scanDeviceList(&list, &count));
    EXPECT_EQ(count, 1);
    core.Free_DeviceList(&list, &count);
}

} // namespace
