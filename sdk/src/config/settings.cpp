#include "config/settings.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

namespace telvoran {

void parseSettingLine(std::string_view line, SettingsMap& settings) {
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos || equals + 1 == line.size()) {
        return;
    }
    settings.insert_or_assign(std::string(line.substr(0, equals)), std::string(line.substr(equals + 1)));
}

namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

std::string systemErrorText(int error) { return std::error_code(error, std::system_category()).message(); }

// The whole content of the regular file `fd`, at most kMaxSettingsFileSize
// bytes (the file may grow after it was looked at), or why not.
SettingsFileResult readWholeFile(int fd, std::string& content) {
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return {SettingsFileStatus::Unreadable, systemErrorText(errno)};
        }
        if (got == 0) {
            return {SettingsFileStatus::Read, {}};
        }
        if (content.size() + static_cast<size_t>(got) > kMaxSettingsFileSize) {
            return {SettingsFileStatus::TooLarge, "larger than 1 MiB"};
        }
        content.append(chunk, static_cast<size_t>(got));
    }
}

// Reads the open file when it is a regular one of a sane size.
SettingsFileResult readSettingsContent(int fd, std::string& content) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return {SettingsFileStatus::Unreadable, systemErrorText(errno)};
    }
    if (S_ISDIR(info.st_mode)) {
        return {SettingsFileStatus::Missing, "a folder"};
    }
    if (!S_ISREG(info.st_mode)) {
        return {SettingsFileStatus::Missing, "not a regular file"};
    }
    if (static_cast<uint64_t>(info.st_size) > kMaxSettingsFileSize) {
        return {SettingsFileStatus::TooLarge, "larger than 1 MiB"};
    }
    return readWholeFile(fd, content);
}

} // namespace

void parseSettings(std::istream& input, SettingsMap& settings) {
    std::string line;
    bool first = true;
    while (std::getline(input, line)) {
        if (first && std::string_view(line).starts_with(kUtf8ByteOrderMark)) {
            line.erase(0, kUtf8ByteOrderMark.size());
        }
        first = false;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        parseSettingLine(line, settings);
    }
}

SettingsFileResult readSettingsFile(const std::filesystem::path& path, SettingsMap& settings) {
    // Non-blocking, so that opening a FIFO returns at once; it is then
    // refused as not a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        return {error == ENOENT || error == ENOTDIR ? SettingsFileStatus::Missing : SettingsFileStatus::Unreadable,
                systemErrorText(error)};
    }
    std::string content;
    const SettingsFileResult result = readSettingsContent(fd, content);
    ::close(fd);
    if (result.status == SettingsFileStatus::Read) {
        std::istringstream input(content);
        parseSettings(input, settings);
    }
    return result;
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
