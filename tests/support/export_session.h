#pragma once
// A caller of the exported functions only: how its update ended, and the
// one card it selects.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "telvoran/telvoran.h"

namespace telvoran::testing {

// Counts the result records the firmware-update-state callback receives.
struct UpdateResults {
    static std::atomic<int>& completed() {
        static std::atomic<int> count{0};
        return count;
    }
    static std::atomic<int>& failed() {
        static std::atomic<int> count{0};
        return count;
    }
    static bool onUpdateState(DevFwUpdateStateInfo* record) {
        const std::string status = record->status ? record->status : "";
        if (status == "UpdateCompleted") {
            ++completed();
        } else if (status == "UpdateFailed") {
            ++failed();
        }
        return true;
    }
};

// Scans, and selects the one card found; false when there is not exactly
// one or it cannot be selected.
inline bool selectOnlyCard() {
    DeviceListEntry* list = nullptr;
    uint16_t count = 0;
    const bool selected = KOVRSDK_Scan_DeviceList(&list, &count) && count == 1 && KOVRSDK_Select_Device(&list[0]);
    KOVRSDK_Free_DeviceList(&list, &count);
    return selected;
}

// Polls the update state every 5 ms, for 30 s at the most; true once no
// update runs.
inline bool waitWhileUpdating() {
    for (int polls = 0; KOVRSDK_Check_IsFirmwareUpdating() == 1 && polls < 6000; ++polls) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return KOVRSDK_Check_IsFirmwareUpdating() == 0;
}

// The text an export returned, released.
inline std::string takeText(char* text) {
    std::string value = text != nullptr ? text : "(null)";
    KOVRSDK_Free_PeCHAR(&text);
    return value;
}

} // namespace telvoran::testing
