#include "config/settings.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>

namespace telvoran {

void parseSettingLine(std::string_view line, SettingsMap& settings) {
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos || equals + 1 == line.size()) {
        return;
    }
    settings.insert_or_assign(std::string(line.substr(0, equals)), std::string(line.substr(equals + 1)));
}

void parseSettings(std::istream& input, SettingsMap& settings) {
    std::string line;
    while (std::getline(input, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        parseSettingLine(line, settings);
    }
}

bool readSettingsFile(const std::filesystem::path& path, SettingsMap& settings) {
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        return false;
    }
    parseSettings(file, settings);
    return true;
}

std::string_view lookupSetting(const SettingsMap& settings, std::string_view key) {
    const auto found = settings.find(key);
    return found == settings.end() ? std::string_view{} : std::string_view{found->second};
}

std::optional<int> parseSettingNumber(std::string_view text, int base) {
    const std::string terminated(text);
    const char* begin = terminated.c_str();
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(begin, &end, base);
    if (end == begin || errno == ERANGE || value < INT_MIN || value > INT_MAX) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

} // namespace telvoran
