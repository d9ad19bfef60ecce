// Exports called from several threads at once: one caller at a time gets
// through, so no call sees another's half-done state. Under the sanitizers
// each of these crashed or raced before the exports were serialised.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "export_fixture.h"

namespace {

using telvoran::testing::ExportCallers;

constexpr int kRounds = 60;

// Runs each body `kRounds` times, every body on its own thread, all at once.
void runTogether(const std::vector<std::function<void(int)>>& bodies) {
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (const auto& body : bodies) {
        threads.emplace_back([&go, &body] {
            while (!go.load()) {
                std::this_thread::yield();
            }
            for (int round = 0; round < kRounds; ++round) {
                body(round);
            }
        });
    }
    go = true;
    for (std::thread& thread : threads) {
        thread.join();
    }
}

// An update start from another thread while a file selection is still
// delivering its record: the start waits until the selection has ended, so
// the selection's closing of the file slot cannot free the image under the
// update it would otherwise have raced.
struct StartDuringSelection {
    static inline std::promise<void> inSelectionRecord;
    static inline std::promise<void> startReturned;
    static inline std::mutex mutex;
    static inline std::vector<std::string> statuses;

    static bool record(DevFwUpdateStateInfo* info) {
        if (info->mcuFileText != nullptr) {
            inSelectionRecord.set_value();
            // Long enough for an unserialised start to run; bounded, since a
            // serialised one cannot return before this record does.
            startReturned.get_future().wait_for(std::chrono::milliseconds(300));
        }
        if (info->status != nullptr) {
            std::lock_guard guard(mutex);
            statuses.emplace_back(info->status);
        }
        return true;
    }
};

TEST_F(ExportCallers, AnUpdateStartWaitsForAFileSelectionToEnd) {
    ASSERT_EQ(KOVRSDK_Open_CB_DevFwUpdate_StateInfo(&StartDuringSelection::record), 1);
    std::thread starter([] {
        StartDuringSelection::inSelectionRecord.get_future().wait();
        EXPECT_TRUE(KOVRSDK_Start_MCU_FwUpdate());
        StartDuringSelection::startReturned.set_value();
    });
    EXPECT_TRUE(setImage());
    starter.join();
    waitWhileUpdating();
    std::lock_guard guard(StartDuringSelection::mutex);
    ASSERT_FALSE(StartDuringSelection::statuses.empty());
    EXPECT_EQ(StartDuringSelection::statuses.back(), "UpdateCompleted");
}

TEST_F(ExportCallers, FileSelectionBesideUpdateStarts) {
    std::atomic<int> started{0};
    ASSERT_TRUE(setImage());
    runTogether({
        [&](int) { setImage(); },
        [&](int) {
            if (KOVRSDK_Start_MCU_FwUpdate()) {
                ++started;
                waitWhileUpdating();
            }
        },
    });
    waitWhileUpdating();
    EXPECT_GT(started.load(), 0);
    // The library is still whole: a last file and update go through.
    ASSERT_TRUE(setImage());
    ASSERT_TRUE(KOVRSDK_Start_MCU_FwUpdate());
    waitWhileUpdating();
}

TEST_F(ExportCallers, FileSelectionBesideScans) {
    std::atomic<int> accepted{0};
    runTogether({
        [&](int) { accepted += setImage() ? 1 : 0; },
        [&](int) {
            DeviceListEntry* list = nullptr;
            uint16_t count = 0;
            EXPECT_TRUE(KOVRSDK_Scan_DeviceList(&list, &count));
            EXPECT_EQ(count, 2);
            KOVRSDK_Free_DeviceList(&list, &count);
        },
    });
    EXPECT_EQ(accepted.load(), kRounds);
}

TEST_F(ExportCallers, TwoSelectionsAtOnce) {
    std::atomic<int> selected{0};
    runTogether({
        [&](int round) { selected += selectCard(round % 2) ? 1 : 0; },
        [&](int round) { selected += selectCard((round + 1) % 2) ? 1 : 0; },
    });
    EXPECT_EQ(selected.load(), 2 * kRounds);
    char* version = KOVRSDK_Get_MCU_FW_Ver();
    ASSERT_NE(version, nullptr);
    EXPECT_STRNE(version, "");
    KOVRSDK_Free_PeCHAR(&version);
}

// Several threads calling the exports in random order against two cards.
TEST_F(ExportCallers, RandomExportsFromSeveralThreads) {
    const std::vector<std::function<void()>> calls = {
        [] { selectCard(0); },
        [] { selectCard(1); },
        [this] { setImage(); },
        [] { KOVRSDK_Start_MCU_FwUpdate(); },
        [] { KOVRSDK_Check_IsFirmwareUpdating(); },
        [] {
            char* text = KOVRSDK_Get_MCU_FW_Ver();
            KOVRSDK_Free_PeCHAR(&text);
        },
        [] {
            char* text = KOVRSDK_Get_USB_FW_Ver();
            KOVRSDK_Free_PeCHAR(&text);
        },
        [] {
            char* text = KOVRSDK_Get_MCU_BinFile_Ver();
            KOVRSDK_Free_PeCHAR(&text);
        },
        [] { KOVRSDK_Get_Device_USBType(); },
        [] { KOVRSDK_Get_HDMI_Info(); },
        [] { KOVRSDK_Get_USB_APP_Info(); },
        [] { KOVRSDK_Get_MCU_Info(); },
        [] { KOVRSDK_Check_Is_MCU_OnBoard(); },
        [] { KOVRSDK_Set_GPIO_LED(1); },
        [] { KOVRSDK_Set_Update_GPIO_LED_Lights(1, 0x81, 200); },
        [] { KOVRSDK_Open_CB_DevFwUpdate_StateInfo(nullptr); },
        [] { KOVRSDK_Close_CB_DevFwUpdate_StateInfo(); },
        [] { KOVRSDK_Init(u"setting.cfg"); },
    };
    std::vector<std::function<void(int)>> threads;
    for (unsigned seed = 1; seed <= 6; ++seed) {
        auto random = std::make_shared<std::mt19937>(seed);
        threads.emplace_back([&calls, random](int) {
            for (int call = 0; call < 5; ++call) {
                calls[(*random)() % calls.size()]();
            }
        });
    }
    runTogether(threads);
    waitWhileUpdating();
    EXPECT_TRUE(selectCard(1));
}

} // namespace
