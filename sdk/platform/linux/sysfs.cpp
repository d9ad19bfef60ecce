#include "platform/linux/sysfs.h"

#include <charconv>
#include <fstream>
#include <iterator>

namespace telvoran::platform::linux_os {

std::optional<std::vector<uint8_t>> readBinaryAttribute(const std::filesystem::path& file, size_t limit) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(limit);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(limit));
    if (in.bad()) {
        return std::nullopt;
    }
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

std::optional<std::string> readAttribute(const std::filesystem::path& file, size_t limit) {
    const auto bytes = readBinaryAttribute(file, limit);
    if (!bytes) {
        return std::nullopt;
    }
    std::string text(bytes->begin(), bytes->end());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\0')) {
        text.pop_back();
    }
    return text;
}

std::optional<uint32_t> readHexAttribute(const std::filesystem::path& file) {
    const auto text = readAttribute(file);
    if (!text) {
        return std::nullopt;
    }
    std::string_view digits = *text;
    if (digits.starts_with("0x") || digits.starts_with("0X")) {
        digits.remove_prefix(2);
    }
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::string> ueventValue(const std::filesystem::path& file, std::string_view key) {
    const auto text = readAttribute(file);
    if (!text) {
        return std::nullopt;
    }
    std::string_view rest = *text;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == '=') {
            return std::string(line.substr(key.size() + 1));
        }
    }
    return std::nullopt;
}

std::optional<unsigned> trailingNumber(std::string_view name) {
    size_t start = name.size();
    while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') {
        --start;
    }
    unsigned value = 0;
    const auto [end, error] = std::from_chars(name.data() + start, name.data() + name.size(), value);
    if (start == name.size() || error != std::errc{}) {
        return std::nullopt;
    }
    return value;
}

} // namespace telvoran::platform::linux_os
