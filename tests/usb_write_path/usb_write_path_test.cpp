// A bridge flash update through the exported functions only: start the
// library, scan, select, hand over an image, start the update, poll until it
// ends, and find the card reporting the image's version.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "core/video_console_core.h"
#include "platform/clock.h"
#include "sim/sim_bus.h"
#include "support/export_session.h"
#include "support/temp_folder.h"
#include "support/usb_update_fixture.h"
#include "telvoran/telvoran.h"

namespace {

using telvoran::testing::selectOnlyCard;
using telvoran::testing::takeText;
using telvoran::testing::UpdateResults;

TEST(UsbWritePath, TheImageReachesTheBridgeFlash) {
    // Never destroyed: the result light the update leaves on runs on it
    // until the process ends.
    static auto* clock = new telvoran::platform::VirtualClock;
    telvoran::platform::ScopedClock useClock(*clock);
    telvoran::testing::TempFolder folder;
    telvoran::testing::CurrentFolder inFolder(folder.path());
    folder.write("setting.cfg", "DevIDNum=1\nDevDrvID0=VID_ABCD&PID_2700\nFW_Overwrite=0\nEnableLocalLogging=0\n"
                                "USB_Burn_Area=4\n");
    telvoran::sim::SimCardConfig tarn;
    tarn.identity.serial = "BRIDGE1";
    tarn.tracing = false;
    telvoran::sim::useFlashChip(tarn, telvoran::sim::kFlashChip64KiBSectors);
    auto card = telvoran::sim::SimBus::instance().attach(tarn);
    ASSERT_TRUE(card);
    const auto image = telvoran::testing::bridgeImage({.version = "25.01.01.01"});
    const auto imageFile = folder.write("bridge.hex", std::string(image.begin(), image.end()));

    const std::u16string settings = (folder.path() / "setting.cfg").u16string();
    ASSERT_TRUE(KOVRSDK_Init(settings.c_str()));
    ASSERT_EQ(KOVRSDK_Open_CB_DevFwUpdate_StateInfo(&UpdateResults::onUpdateState), 1);
    ASSERT_TRUE(selectOnlyCard());
    EXPECT_EQ(takeText(KOVRSDK_Get_USB_FW_Ver()), "24.10.22.01");

    ASSERT_TRUE(KOVRSDK_Set_USB_HexFile(imageFile.u16string().c_str()));
    ASSERT_TRUE(KOVRSDK_Start_USB_FwUpdate());
    EXPECT_EQ(KOVRSDK_Check_IsFirmwareUpdating(), 1);
    ASSERT_TRUE(telvoran::testing::waitWhileUpdating());
    EXPECT_EQ(UpdateResults::completed(), 1);
    EXPECT_EQ(UpdateResults::failed(), 0);
    EXPECT_FALSE(KOVRSDK_Start_USB_FwUpdate()) << "the file was consumed";

    // Selected again, as after the user re-plugs the card.
    ASSERT_TRUE(selectOnlyCard());
    EXPECT_EQ(takeText(KOVRSDK_Get_USB_FW_Ver()), "25.01.01.01");
    EXPECT_EQ(card->flashBytes(0x70000, 1)[0], 0x01) << "the card boots the new firmware";
    VideoConsoleCore::g_VideoConsoleCore.stopResultLightsThread();
    telvoran::sim::SimBus::instance().detachAll();
}

} // namespace
