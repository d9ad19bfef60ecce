// The same update through the class interface, run in a folder that holds
// "setting.cfg" and the image:
//
//     update_card_class <firmware image>
//
// The controller reads the settings and the images' versions from the
// current folder and starts the update; the card is listed and selected,
// and the image accepted, with the plain functions, which the class
// interface has no counterpart for.
#include <telvoran/tool_core.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace {

std::atomic<bool> completed{false};

// The class interface hands the firmware-update callback the plain
// interface's record, not one of its own classes.
bool onUpdateState(void* untyped) {
    const auto* record = static_cast<const DevFwUpdateStateInfo*>(untyped);
    const std::string status = record->status != nullptr ? record->status : "";
    if (status != "Updating" && record->message != nullptr) {
        std::printf("%s %s\n", status.c_str(), record->message);
    }
    if (status == "UpdateCompleted") {
        completed = true;
    }
    return true;
}

// The library's texts go back to the library.
struct FreeLibraryText {
    void operator()(char* text) const { KOVRSDK_Free_PeCHAR(&text); }
};
using LibraryText = std::unique_ptr<char, FreeLibraryText>;

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: update_card_class <firmware image>\n");
        return 2;
    }
    // This program's own lines, printed from the library's update thread
    // too; the library's writes raise no SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    VideoConsoleCore::ToolCoreInterface* controller = createToolCore();
    controller->init();
    if (controller->CB_RegisterFirmwareUpdateInfo(&onUpdateState) != 1) {
        return 1;
    }

    DeviceListEntry* cards = nullptr;
    std::uint16_t count = 0;
    if (!KOVRSDK_Scan_DeviceList(&cards, &count) || count == 0) {
        std::fprintf(stderr, "no supported card found\n");
        return 1;
    }
    const bool selected = KOVRSDK_Select_Device(&cards[0]);
    KOVRSDK_Free_DeviceList(&cards, &count);
    if (!selected) {
        return 1;
    }
    const LibraryText version(KOVRSDK_Get_MCU_FW_Ver());
    std::printf("microcontroller firmware %s, image in this folder %s\n", version.get(),
                controller->readFirmwareUpdate().c_str());

    if (!KOVRSDK_Set_MCU_BinFile(std::filesystem::path(argv[1]).u16string().c_str()) ||
        controller->updateFirmwareUpdate() != 1) {
        std::fprintf(stderr, "the image was refused\n");
        return 1;
    }
    while (KOVRSDK_Check_IsFirmwareUpdating()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return completed ? 0 : 1;
}
