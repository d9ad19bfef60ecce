#include "lib/versions.h"

#include <algorithm>
#include <vector>

#include "hdmi/hex_byte.h"

namespace capture_card {
namespace {

std::vector<std::string_view> split_at_dots(std::string_view text) {
    std::vector<std::string_view> parts;
    while (true) {
        const auto dot = text.find('.');
        parts.push_back(text.substr(0, dot));
        if (dot == std::string_view::npos) return parts;
        text.remove_prefix(dot + 1);
    }
}

}  // namespace

bool versions_equal(std::string_view a, std::string_view b) {
    // Equal part by part with as many parts is the same as equal texts.
    return a == b;
}

VersionOrder compare_versions(std::string_view updater, std::string_view current) {
    if (versions_equal(updater, current)) return VersionOrder::Equal;
    const auto updater_parts = split_at_dots(updater);
    const auto current_parts = split_at_dots(current);
    const auto shared = std::min(updater_parts.size(), current_parts.size());
    for (std::size_t index = 0; index < shared; ++index) {
        const auto updater_value = parse_hex_byte(updater_parts[index]);
        if (!updater_value) continue;
        const auto current_value = parse_hex_byte(current_parts[index]);
        const std::uint8_t current_byte = current_value ? *current_value : 0;
        if (current_byte < *updater_value) return VersionOrder::Newer;
    }
    return VersionOrder::Older;
}

}  // namespace capture_card
