#include "lib/wide_path.h"

#include <string_view>

#include "common/utf8.h"

namespace capture_card {
namespace {

void append_utf16(std::u16string& wide, char32_t scalar) {
    if (scalar < 0x10000) {
        wide.push_back(static_cast<char16_t>(scalar));
        return;
    }
    const char32_t offset = scalar - 0x10000;
    wide.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
    wide.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
}

}  // namespace

std::optional<std::u16string> to_wide_nul(const std::filesystem::path& path) {
    std::string_view bytes = path.native();
    std::u16string wide;
    wide.reserve(bytes.size() + 1);
    while (!bytes.empty()) {
        const auto step = next_utf8_step(bytes);
        if (!step.scalar) return std::nullopt;
        append_utf16(wide, *step.scalar);
        bytes.remove_prefix(step.length);
    }
    const auto first_zero = wide.find(u'\0');
    if (first_zero == std::u16string::npos) {
        wide.push_back(u'\0');
    } else if (first_zero != wide.size() - 1) {
        return std::nullopt;
    }
    return wide;
}

}  // namespace capture_card
