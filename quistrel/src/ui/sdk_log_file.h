#pragma once

#include <filesystem>
#include <optional>

namespace quistrel::ui {

// The log file the SDK writes, found among the process's open descriptors
// (the one open for writing on a "Device_Log_*.txt"), with its real path:
// where the SDK really writes, whatever folder its settings and the
// environment led it to. None when the SDK writes no log.
std::optional<std::filesystem::path> sdk_log_file();

// Names the SDK's log file in the log and as a notice, or says that the SDK
// writes none and where its console lines (which say why) are. Called once
// the SDK has started.
void name_the_sdk_log();

}  // namespace quistrel::ui
