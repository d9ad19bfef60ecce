// A caller of the class interface that leaves every signal at its default
// and writes nothing of its own: whatever ends it, a write of the library's
// did.
//
//     default_signals_class_caller <firmware image>
//
// Started in a folder holding "setting.cfg". The controller writes its lines
// to standard output before the update, from inside an update record (on
// the library's thread) and after the update. Exits 0 when the update's
// last record said "UpdateCompleted".
#include <telvoran/tool_core.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace {

enum ExitCode { kCompleted = 0, kUsage = 2, kNoCard = 3, kRefused = 4, kNotCompleted = 5 };

auto* controller() { return static_cast<VideoConsoleCore::ToolCoreControllerImp*>(createToolCore()); }

// A card nobody has: the controller says on standard output that it is not
// found.
void selectACardNobodyHas() {
    VideoConsoleCore::SelectDeviceCommand command;
    command.productIdText = "0000";
    command.vendorIdText = "0000";
    controller()->parseSelectDevice(&command);
}

std::atomic<bool> completed{false};
std::atomic<bool> selectedFromARecord{false};

bool onUpdateState(void* untyped) {
    const auto* record = static_cast<const DevFwUpdateStateInfo*>(untyped);
    const std::string status = record->status != nullptr ? record->status : "";
    if (status == "Updating" && !selectedFromARecord.exchange(true)) {
        selectACardNobodyHas();
    }
    if (status == "UpdateCompleted") {
        completed = true;
    }
    return true;
}

bool selectTheFirstCard() {
    DeviceListEntry* cards = nullptr;
    std::uint16_t count = 0;
    if (!KOVRSDK_Scan_DeviceList(&cards, &count) || count == 0) {
        return false;
    }
    const bool selected = KOVRSDK_Select_Device(&cards[0]);
    KOVRSDK_Free_DeviceList(&cards, &count);
    return selected;
}

bool acceptImage(const std::filesystem::path& image) {
    return image.extension() == ".hex" ? KOVRSDK_Set_USB_HexFile(image.u16string().c_str())
                                       : KOVRSDK_Set_MCU_BinFile(image.u16string().c_str());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        return kUsage;
    }
    controller()->init();
    if (controller()->CB_RegisterFirmwareUpdateInfo(&onUpdateState) != 1 ||
        controller()->CB_RegisterDeviceInfo(nullptr) != 1 || !selectTheFirstCard()) {
        return kNoCard;
    }
    if (!acceptImage(argv[1]) || controller()->updateFirmwareUpdate() != 1) {
        return kRefused;
    }
    while (KOVRSDK_Check_IsFirmwareUpdating()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    selectACardNobodyHas();
    return completed && selectedFromARecord ? kCompleted : kNotCompleted;
}
