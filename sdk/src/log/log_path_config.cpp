/*
 * Works out where the log file goes from setting.cfg. The constructor reads the settings, keeps
 * only plain folder names and makes the folders at once, so a LogPathConfig is ready to use when
 * it is built. With GenToCurrentFolder 0 it opens the company and product levels under a data
 * folder choice and keeps the opened folder, its path and the notes on passed-over choices;
 * otherwise it makes the current folder one level deep. buildLogFilePath joins the folder with the
 * prefix, a local time stamp and the extension.
 */
#include "log/log_path_config.h"

#include <ctime>
#include <regex>
#include <fmt/format.h>

#include "log/app_data_log_folder.h"
#include "platform/app_data_folder.h"
#include "platform/debug_output.h"
#include "safe_append/folder_chain.h"

namespace VideoConsoleCore {

namespace {
// A company, product or current folder must be one plain folder name, so
// that a setting can never send the log elsewhere (an absolute path, a climb
// with "..").
std::string plainFolderName(std::string_view name) {
    // A name with '/' or ".." becomes empty, the same as unset: "../x" drops a company or product
    // level, and falls back to "." for the current folder.
    if (name.find('/') != std::string_view::npos || name.find("..") != std::string_view::npos) {
        return {};
    }
    return std::string(name);
}
} // namespace

std::string formatLogTimestamp(telvoran::platform::Clock::WallTime time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    // localtime_r fills the caller's own struct, in the local time zone.
    localtime_r(&seconds, &local);
    // The date fields are zero-padded but hour, minute and second are not: 9:05:02 gives "9h 5m
    // 2s".
    return fmt::format("{:04d}-{:02d}-{:02d} {}h {}m {}s", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                       local.tm_hour, local.tm_min, local.tm_sec);
}

bool isLogTimestamp(std::string_view text) {
    // One or two digits per time field match the unpadded form, and regex_match needs the whole
    // text to match; the pattern is compiled once.
    static const std::regex form("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{1,2}h [0-9]{1,2}m [0-9]{1,2}s");
    return std::regex_match(text.begin(), text.end(), form);
}

LogPathConfig::LogPathConfig() : m_loggerName("VideoCapture") {
    readLogSettings();
    if (const auto value = telvoran::lookupSetting(m_logSettings, "GenToCurrentFolder"); !value.empty()) {
        // Any value but "0" selects the current folder; an absent setting keeps the default of 1.
        m_genToCurrentFolder = value == "0" ? 0 : 1;
    }
    if (const auto value = telvoran::lookupSetting(m_logSettings, "CompanyFolderName"); !value.empty()) {
        m_companyFolder = plainFolderName(value);
    }
    if (const auto value = telvoran::lookupSetting(m_logSettings, "ProductFolderName"); !value.empty()) {
        m_productFolder = plainFolderName(value);
    }
    if (const auto value = telvoran::lookupSetting(m_logSettings, "CurrentFolderName"); !value.empty()) {
        m_currentFolder = plainFolderName(value);
    }
    // Reached when the setting is absent or was refused as not a plain name.
    if (m_currentFolder.empty()) {
        m_currentFolder = ".";
    }
    m_logPrefix = "Device_Log_";
    m_logExtension = ".txt";
    // Runs last, once the folder names, prefix and extension are set.
    makeLogFolders();
}

void LogPathConfig::readLogSettings() {
    // A file that can be read is enough: an installed one is read-only to
    // its users, and its log folders must hold for them too.
    if (telvoran::readSettingsFile("setting.cfg", m_logSettings).status == telvoran::SettingsFileStatus::TooLarge) {
        telvoran::platform::writeDebugOutput("setting.cfg is larger than 1 MiB; the log folders keep their defaults.\n");
    }
}

// GenToCurrentFolder 0 sends the log under the data folder.
bool LogPathConfig::logsUnderAppData() const { return m_genToCurrentFolder == 0; }

void LogPathConfig::makeLogFolders() {
    if (logsUnderAppData()) {
        openAppDataLogFolder();
        return;
    }
    std::error_code error;
    // Makes one level only, and any error is ignored; "." already exists.
    std::filesystem::create_directory(m_currentFolder, error);
}

void LogPathConfig::openAppDataLogFolder() {
    AppDataLogFolder chosen =
        chooseAppDataLogFolder(telvoran::platform::dataFolderChoices(), m_companyFolder, m_productFolder);
    m_appDataFolder = std::move(chosen.dataFolder);
    m_logFolder = std::move(chosen.folder);
    m_passedOverFolders = std::move(chosen.passedOver);
}

std::string LogPathConfig::getTimestampText() const {
    return formatLogTimestamp(telvoran::platform::clock().wallNow());
}

std::string LogPathConfig::makeTimestampedName(const std::string& prefix) const {
    return prefix + getTimestampText() + m_logExtension;
}

std::filesystem::path LogPathConfig::buildLogFilePath() const {
    if (!logsUnderAppData()) {
        return std::filesystem::path(m_currentFolder) / makeTimestampedName(m_logPrefix);
    }
    // An empty data folder means no choice was tried, so there is no path to give.
    if (m_appDataFolder.empty()) {
        return {};
    }
    std::filesystem::path folder = m_appDataFolder;
    // Skips the same empty levels as the walk, so the path names the folder that was opened:
    // company C and product P give <data>/C/P/Device_Log_<stamp>.txt.
    for (const std::string& level : {m_companyFolder, m_productFolder}) {
        if (!level.empty()) {
            folder /= level;
        }
    }
    return folder / makeTimestampedName(m_logPrefix);
}

std::string LogPathConfig::ensureCurrentFolder() const {
    std::error_code ignored;
    // Any error is ignored, and the name is returned either way.
    std::filesystem::create_directory(m_currentFolder, ignored);
    return m_currentFolder;
}

} // namespace VideoConsoleCore
