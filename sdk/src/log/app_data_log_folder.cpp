/*
 * Walks the data folder choices in order, noting each one refused up front or failing partway, and
 * stops at the first whose whole walk opens. openLogFolderIn opens a choice level by level, each
 * level inside the one before it, so each level is checked as it is reached; passedOverLine
 * formats the note kept for each choice left behind.
 */
#include "log/app_data_log_folder.h"

#include <fmt/format.h>

namespace VideoConsoleCore {

namespace {

using telvoran::platform::DataFolderChoice;

std::string passedOverLine(const std::filesystem::path& folder, std::string_view origin, std::string_view why) {
    // Gives "<folder> (<origin>) passed over: <reason>".
    return fmt::format("{} ({}) passed over: {}", folder.string(), origin, why);
}

// The choice's data folder, then its company and product levels; a refused
// level is noted, naming the level that was refused.
safe_append::FolderDescriptor openLogFolderIn(const DataFolderChoice& choice, const std::string& company,
                                              const std::string& product, std::vector<std::string>& passedOver) {
    safe_append::OpenedFolder opened = telvoran::platform::openDataFolder(choice);
    if (!opened.folder.valid()) {
        passedOver.push_back(passedOverLine(choice.folder, choice.origin, opened.error));
        return {};
    }
    std::filesystem::path reached = choice.folder;
    // Empty levels are skipped; with both empty, the data folder itself is what is returned.
    for (const std::string& level : {company, product}) {
        if (level.empty()) {
            continue;
        }
        reached /= level;
        opened = safe_append::open_own_subfolder(opened.folder, level, true);
        if (!opened.folder.valid()) {
            // Names the path reached so far, the level that failed, and marks the origin with "in
            // ".
            passedOver.push_back(passedOverLine(reached, "in " + choice.origin, opened.error));
            return {};
        }
    }
    return std::move(opened.folder);
}

} // namespace

AppDataLogFolder chooseAppDataLogFolder(const std::vector<DataFolderChoice>& choices, const std::string& company,
                                        const std::string& product) {
    AppDataLogFolder result;
    for (const DataFolderChoice& choice : choices) {
        if (!choice.refused.empty()) {
            result.passedOver.push_back(passedOverLine(choice.folder, choice.origin, choice.refused));
            continue;
        }
        // The first choice not refused is kept even when its walk fails, so a failed search still
        // names a folder.
        if (result.dataFolder.empty()) {
            result.dataFolder = choice.folder;
        }
        result.folder = openLogFolderIn(choice, company, product, result.passedOver);
        if (result.folder.valid()) {
            // On success the folder is the choice that opened, not the first one tried.
            result.dataFolder = choice.folder;
            return result;
        }
    }
    // Reached with `folder` not valid: either a failed walk set it empty, or no choice was tried.
    return result;
}

} // namespace VideoConsoleCore
