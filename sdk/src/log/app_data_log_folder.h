#pragma once
// The log folder under the user's data folder: the company and product levels
// in the first data folder choice where the whole walk succeeds. A choice
// refused at any level (another user's folder, one others may write to, a
// link) leads on to the next, as the updater's own log folder does, so that
// the log is lost only when no choice is left.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/app_data_folder.h"
#include "safe_append/folder_chain.h"

namespace VideoConsoleCore {

struct AppDataLogFolder {
    // The data folder used, as its choice gave it; when every choice was
    // refused, the first one; empty when there was none to try.
    std::filesystem::path dataFolder;
    // The last level (product, else company, else the data folder), opened as
    // it was checked; not valid when every choice was refused.
    safe_append::FolderDescriptor folder;
    // One line per choice passed over: the folder refused, what named it and
    // why.
    std::vector<std::string> passedOver;
};

// Walks `choices` in order, making the company and product levels (each one
// plain folder name, or empty for none) for the user alone when missing.
AppDataLogFolder chooseAppDataLogFolder(const std::vector<telvoran::platform::DataFolderChoice>& choices,
                                        const std::string& company, const std::string& product);

} // namespace VideoConsoleCore
