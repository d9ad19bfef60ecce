// The updater's write path, through the exported functions only: start the
// library, scan, select, hand over the shipped image, start the update,
// poll until it ends, and find the card running the shipped version.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/video_console_core.h"
#include "platform/clock.h"
#include "sim/sim_bus.h"
#include "support/export_session.h"
#include "support/temp_folder.h"
#include "telvoran/telvoran.h"

namespace {

using telvoran::testing::selectOnlyCard;
using telvoran::testing::takeText;
using telvoran::testing::UpdateResults;

TEST(WritePath, TheShippedImageReachesTheCard) {
    // Never destroyed: the result light the update leaves on runs on it
    // until the process ends.
    static auto* clock = new telvoran::platform::VirtualClock;
    telvoran::platform::ScopedClock useClock(*clock);
    telvoran::testing::TempFolder folder;
    telvoran::testing::CurrentFolder inFolder(folder.path());
    const std::filesystem::path image =
        std::filesystem::path(TELVORAN_SHIPPED_DIR) / "QuenmarTARN_MM32_APP_v0E.07.80.0202_20220615.bin";
    folder.write("setting.cfg", "DevIDNum=1\nDevDrvID0=VID_ABCD&PID_2700\nFW_Overwrite=2\nEnableLocalLogging=0\n");
    telvoran::sim::SimCardConfig tarn;
    tarn.identity.serial = "WRITE1";
    tarn.microcontroller->firmware.version = 0x06;
    ASSERT_TRUE(telvoran::sim::SimBus::instance().attach(tarn));

    const std::u16string settings = (folder.path() / "setting.cfg").u16string();
    ASSERT_TRUE(KOVRSDK_Init(settings.c_str()));
    ASSERT_EQ(KOVRSDK_Open_CB_DevFwUpdate_StateInfo(&UpdateResults::onUpdateState), 1);
    ASSERT_TRUE(selectOnlyCard());
    EXPECT_EQ(takeText(KOVRSDK_Get_MCU_FW_Ver()), "0e.06.80.0202ff");

    ASSERT_TRUE(KOVRSDK_Set_MCU_BinFile(image.u16string().c_str()));
    ASSERT_TRUE(KOVRSDK_Start_MCU_FwUpdate());
    EXPECT_EQ(KOVRSDK_Check_IsFirmwareUpdating(), 1);
    ASSERT_TRUE(telvoran::testing::waitWhileUpdating());
    EXPECT_EQ(UpdateResults::completed(), 1);
    EXPECT_EQ(UpdateResults::failed(), 0);

    // Selected again, as after the user re-plugs the card.
    ASSERT_TRUE(selectOnlyCard());
    EXPECT_EQ(takeText(KOVRSDK_Get_MCU_FW_Ver()), "0e.07.80.0202ff");
    VideoConsoleCore::g_VideoConsoleCore.stopResultLightsThread();
    telvoran::sim::SimBus::instance().detachAll();
}

} // namespace
