#pragma once

#include <filesystem>
#include <optional>

#include "lib/sdk_functions.h"

namespace quistrel::ui {

// Where the background update thread looks for its files, and the SDK it
// drives. The settings check looks beside the program while the SDK is
// pointed at the working directory; the two agree when the program is
// started from its own folder, as the shipped updater is.
struct WorkerSetup {
    // Must hold "setting.cfg"; absent when the program's path is unknown.
    std::optional<std::filesystem::path> program_folder;
    // Handed to the SDK for "setting.cfg" and the firmware images.
    std::optional<std::filesystem::path> working_directory;
    const capture_card::SdkFunctions* sdk = nullptr;
};

WorkerSetup setup_of_this_process(const capture_card::SdkFunctions& sdk);

}  // namespace quistrel::ui
