#pragma once
// A process whose library was started through KOVRSDK_Init with two
// simulated cards on a virtual clock, for callers that use the exports from
// several threads. Each test runs in a process of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/video_console_core.h"
#include "platform/clock.h"
#include "sim/sim_bus.h"
#include "support/mcu_update_fixture.h"
#include "support/temp_folder.h"
#include "telvoran/telvoran.h"

namespace telvoran::testing {

class ExportCallers : public ::testing::Test {
protected:
    void SetUp() override {
        KOVRSDK_Switch_Console_Logging_Mode(0);
        folder.write("setting.cfg", "DevIDNum=2\nDevDrvID0=VID_ABCD&PID_2700\nDevDrvID1=VID_ABCD&PID_2701\n"
                                    "FW_Overwrite=99\nEnableLocalLogging=0\n");
        for (const auto& [productId, serial] : {std::pair{0x2700, "THREADS1"}, std::pair{0x2701, "THREADS2"}}) {
            sim::SimCardConfig card;
            card.identity.productId = static_cast<uint16_t>(productId);
            card.identity.serial = serial;
            ASSERT_TRUE(sim::SimBus::instance().attach(card));
        }
        // Once per process; ctest runs each test in a process of its own.
        const std::u16string settings = (folder.path() / "setting.cfg").u16string();
        if (VideoConsoleCore::g_VideoConsoleCore.m_initialized == 0) {
            ASSERT_TRUE(KOVRSDK_Init(settings.c_str()));
        }
        image = folder.write("image.bin", bytes(mcuImage(0x900)));
        ASSERT_TRUE(selectCard(0));
    }

    void TearDown() override {
        waitWhileUpdating();
        VideoConsoleCore::g_VideoConsoleCore.stopResultLightsThread();
        sim::SimBus::instance().detachAll();
    }

    static std::string bytes(const std::vector<uint8_t>& data) { return {data.begin(), data.end()}; }

    static bool selectCard(size_t index) {
        DeviceListEntry* list = nullptr;
        uint16_t count = 0;
        const bool selected =
            KOVRSDK_Scan_DeviceList(&list, &count) && index < count && KOVRSDK_Select_Device(&list[index]);
        KOVRSDK_Free_DeviceList(&list, &count);
        return selected;
    }

    bool setImage() const { return KOVRSDK_Set_MCU_BinFile(image.u16string().c_str()); }

    // Waits in real time, bounded, until no update runs.
    static void waitWhileUpdating() {
        for (int polls = 0; KOVRSDK_Check_IsFirmwareUpdating() == 1 && polls < 20000; ++polls) {
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        ASSERT_EQ(KOVRSDK_Check_IsFirmwareUpdating(), 0) << "the update did not end";
    }

    // Never destroyed: a result light an update leaves on may sleep on it
    // until the process ends.
    static platform::VirtualClock& processClock() {
        static auto* const clock = new platform::VirtualClock;
        return *clock;
    }

    platform::VirtualClock& clock = processClock();
    platform::ScopedClock useClock{clock};
    TempFolder folder;
    std::filesystem::path image;
};

} // namespace telvoran::testing
