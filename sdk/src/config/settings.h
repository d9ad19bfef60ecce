#pragma once
// The "setting.cfg" format: lines of key=value, nothing trimmed, the last of
// several equal keys wins.
#include <filesystem>
#include <istream>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace telvoran {

using SettingsMap = std::map<std::string, std::string, std::less<>>;

// Stores the setting a line holds, if any: the key ends at the first "=";
// a line without "=" or with an empty value stores nothing.
void parseSettingLine(std::string_view line, SettingsMap& settings);

// Reads every line (a carriage return before a line feed is dropped). A
// UTF-8 byte-order mark at the start is skipped, so it cannot hide the
// first key.
void parseSettings(std::istream& input, SettingsMap& settings);

// Larger than any settings file; a bigger one is not read.
inline constexpr size_t kMaxSettingsFileSize = size_t{1} << 20;

enum class SettingsFileStatus {
    Read,
    // Nothing to read: no file, or something that is not a regular file (a
    // folder, a FIFO, a device), which could block or never end.
    Missing,
    // A regular file larger than kMaxSettingsFileSize; nothing was read.
    TooLarge,
    // There, but it could not be opened or read (permission, a read error).
    Unreadable,
};

struct SettingsFileResult {
    SettingsFileStatus status = SettingsFileStatus::Missing;
    // Why nothing was read, for the user ("a folder", "larger than 1 MiB",
    // the system's text); empty when the file was read.
    std::string reason;
};

// Reads a settings file into `settings`, or leaves them untouched.
SettingsFileResult readSettingsFile(const std::filesystem::path& path, SettingsMap& settings);

// The value stored under `key`; an absent key reads as empty. Never inserts.
std::string_view lookupSetting(const SettingsMap& settings, std::string_view key);

// A number the way the C library's text-to-integer parse reads one: leading
// blanks, an optional sign, then digits up to the first other character
// ("12ab" is 12). Base 10, or 0 to take the base from the text ("0x" hex,
// other leading "0" octal). No number at the start, or a value outside the
// 32-bit range, gives nothing.
std::optional<int> parseSettingNumber(std::string_view text, int base = 10);

} // namespace telvoran
