#include "config/settings.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sstream>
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

// The whole content of the regular file `fd`, at most `limit` bytes;
// nothing when it is longer or a read fails.
std::optional<std::string> readWholeFile(int fd, size_t limit) {
    std::string content;
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        if (got == 0) {
            return content;
        }
        if (content.size() + static_cast<size_t>(got) > limit) {
            return std::nullopt;
        }
        content.append(chunk, static_cast<size_t>(got));
    }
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

SettingsFileStatus readSettingsFile(const std::filesystem::path& path, SettingsMap& settings) {
    // Non-blocking, so that opening a FIFO returns at once; it is then
    // refused as not a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return SettingsFileStatus::Missing;
    }
    struct stat info {};
    SettingsFileStatus status = SettingsFileStatus::Missing;
    std::optional<std::string> content;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        // The file may grow after the fstat: the read is bounded on its own.
        content = static_cast<uint64_t>(info.st_size) <= kMaxSettingsFileSize
                      ? readWholeFile(fd, kMaxSettingsFileSize)
                      : std::nullopt;
        status = content ? SettingsFileStatus::Read : SettingsFileStatus::TooLarge;
    }
    ::close(fd);
    if (content) {
        std::istringstream input(*content);
        parseSettings(input, settings);
    }
    return status;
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
