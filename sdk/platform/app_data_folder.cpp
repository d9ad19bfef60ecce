#include "platform/app_data_folder.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "safe_append/own_folders.h"

namespace telvoran::platform {

namespace {

constexpr const char* kNoOwnPlace = "not a place of the user's own";

// The variable's value; empty when it is unset or empty.
std::string variableValue(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr ? std::string(value) : std::string();
}

void addAppDataChoice(std::vector<DataFolderChoice>& choices) {
    const std::string value = variableValue("APPDATA");
    if (value.empty()) {
        return;
    }
    DataFolderChoice choice{value, "APPDATA", false, {}};
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(value, error);
    if (error) {
        choice.refused = error.message();
    } else if (!safe_append::own_place(absolute)) {
        choice.refused = kNoOwnPlace;
    }
    choices.push_back(std::move(choice));
}

// A relative one is refused, as the XDG base directory rules ask.
void addXdgChoice(std::vector<DataFolderChoice>& choices) {
    const std::string value = variableValue("XDG_DATA_HOME");
    if (value.empty()) {
        return;
    }
    DataFolderChoice choice{value, "XDG_DATA_HOME", true, {}};
    if (value.front() != '/') {
        choice.refused = "not an absolute path";
    } else if (!safe_append::own_place(value)) {
        choice.refused = kNoOwnPlace;
    }
    choices.push_back(std::move(choice));
}

void addHomeChoice(std::vector<DataFolderChoice>& choices) {
    const std::filesystem::path home = safe_append::own_home();
    if (home.empty()) {
        choices.push_back({"~/.local/share", "the user's data folder", true, "the user's home folder is unknown"});
        return;
    }
    choices.push_back({home / ".local" / "share", "the user's data folder", true, {}});
}

// XDG_DATA_HOME is often ~/.local/share itself: walked once, it is passed
// over once.
bool triedBefore(const std::vector<DataFolderChoice>& choices, const DataFolderChoice& choice) {
    return std::any_of(choices.begin(), choices.end(), [&](const DataFolderChoice& earlier) {
        return earlier.refused.empty() && earlier.madeWhenMissing == choice.madeWhenMissing &&
               earlier.folder.lexically_normal() == choice.folder.lexically_normal();
    });
}

} // namespace

std::vector<DataFolderChoice> dataFolderChoices() {
    std::vector<DataFolderChoice> found;
    addAppDataChoice(found);
    addXdgChoice(found);
    addHomeChoice(found);
    std::vector<DataFolderChoice> choices;
    for (DataFolderChoice& choice : found) {
        if (!choice.refused.empty() || !triedBefore(choices, choice)) {
            choices.push_back(std::move(choice));
        }
    }
    return choices;
}

safe_append::OpenedFolder openDataFolder(const DataFolderChoice& choice) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(choice.folder, error);
    if (error) {
        return {{}, false, error.message()};
    }
    return safe_append::open_own_folder(absolute, {.make_missing = choice.madeWhenMissing});
}

} // namespace telvoran::platform
