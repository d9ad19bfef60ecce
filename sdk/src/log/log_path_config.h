#pragma once
// Where the log file goes and what it is called; made for one use.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.h"
#include "platform/clock.h"
#include "safe_append/folder_chain.h"

namespace VideoConsoleCore {

class LogPathConfig {
public:
    // Reads the log folder settings of "setting.cfg" in the current folder
    // and makes the log folders: under the data folder, the company and
    // product levels are made (for the user alone) and opened one level at a
    // time, only inside the user's own folders, in the first data folder
    // choice where that succeeds (telvoran::platform::dataFolderChoices).
    LogPathConfig();

    // The local time as "2024-03-07 9h 5m 2s".
    std::string getTimestampText() const;
    // prefix + time stamp + extension.
    std::string makeTimestampedName(const std::string& prefix) const;
    // The full path of a new log file; empty when the log belongs under a
    // data folder and there was none to try.
    std::filesystem::path buildLogFilePath() const;
    // Makes the current-folder log folder (one level) and returns its name.
    std::string ensureCurrentFolder() const;
    // Whether the log goes to the company and product folders under the
    // user's data folder rather than to the current-folder log folder.
    bool logsUnderAppData() const;

    // With GenToCurrentFolder=0, the data folder the log folder was opened
    // in (when every choice was refused, the first one tried; empty when
    // there was none to try). Either way there is then no log: the working
    // folder, where nothing would ever clean it up, is no place for it.
    std::filesystem::path m_appDataFolder;
    std::string m_loggerName;
    telvoran::SettingsMap m_logSettings;
    std::string m_currentFolder;
    std::string m_companyFolder;
    std::string m_productFolder;
    std::string m_logPrefix;
    std::string m_logExtension;
    uint8_t m_genToCurrentFolder = 1;
    // With logsUnderAppData, the log folder opened as it was checked, for the
    // log to be opened in (not valid when every choice was refused).
    safe_append::FolderDescriptor m_logFolder;
    // A line for each data folder choice passed over, saying why; when every
    // choice was refused, why the log cannot be made.
    std::vector<std::string> m_passedOverFolders;

private:
    void readLogSettings();
    void makeLogFolders();
    void openAppDataLogFolder();
};

// The time stamp text of one calendar time, in the local zone.
std::string formatLogTimestamp(telvoran::platform::Clock::WallTime time);
// Whether `text` has the form formatLogTimestamp gives.
bool isLogTimestamp(std::string_view text);

} // namespace VideoConsoleCore
