// The core object's settings: read once by Init, looked up by every Part.
#include <fmt/format.h>

#include "core/video_console_core.h"

namespace VideoConsoleCore {

void VideoConsoleCoreImp::loadSettingFile() {
    // Anything but a regular file of a sane size counts as missing.
    const auto given = telvoran::readSettingsFile(m_settingsPath, m_settings);
    if (given.status == telvoran::SettingsFileStatus::Read) {
        return;
    }
    const std::filesystem::path givenPath = m_settingsPath;
    m_settingsPath = "setting.cfg";
    const auto fallback = telvoran::readSettingsFile(m_settingsPath, m_settings);
    // A caller who passed a folder, or a file it may not read, would
    // otherwise see no card and never learn why. An empty path (the class
    // interface's) names the working folder's file itself: only that one
    // can be missing.
    if (givenPath.empty()) {
        if (fallback.status != telvoran::SettingsFileStatus::Read) {
            debugOut(fmt::format("\"setting.cfg\" of the working folder cannot be read ({}); the defaults apply: no "
                                 "card is supported.\n",
                                 fallback.reason));
        }
        return;
    }
    if (fallback.status == telvoran::SettingsFileStatus::Read) {
        debugOut(fmt::format("The settings file \"{}\" cannot be read ({}); \"setting.cfg\" of the working folder is "
                             "read instead.\n",
                             givenPath.string(), given.reason));
        return;
    }
    debugOut(fmt::format("The settings file \"{}\" cannot be read ({}), nor \"setting.cfg\" of the working folder "
                         "({}); the defaults apply: no card is supported.\n",
                         givenPath.string(), given.reason, fallback.reason));
}

std::string_view VideoConsoleCoreImp::setting(std::string_view key) const {
    return telvoran::lookupSetting(m_settings, key);
}

void VideoConsoleCoreImp::applyUsbBurnArea() {
    m_doAreaOther = 1;
    m_doAreaEntire = 0;
    m_chkFirmware = 1;

    int area = 0;
    if (const std::string_view value = setting("USB_Burn_Area"); !value.empty()) {
        area = telvoran::parseSettingNumber(value, 0).value_or(0);
    }
    switch (area) {
    case 1:
        break;
    case 2:
        m_chkCustomized = 1;
        break;
    case 3:
        m_chkPrivate = 1;
        break;
    case 4:
        m_chkCustomized = 1;
        m_chkPrivate = 1;
        break;
    default:
        m_doAreaEntire = 1;
        m_doAreaOther = 0;
        break;
    }
}

} // namespace VideoConsoleCore
