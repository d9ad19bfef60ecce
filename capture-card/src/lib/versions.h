#pragma once

#include <cstdint>
#include <string_view>

namespace capture_card {

// Where the updater's firmware version stands against the card's.
enum class VersionOrder : std::uint8_t { Newer, Equal, Older };

bool versions_equal(std::string_view a, std::string_view b);

// Newer as soon as one dot-separated part of the card's version is below the
// updater's, both read as one-byte hexadecimal numbers, over the parts both
// texts have. An updater part that is not such a number takes no part; a card
// part that is not counts as 0. A card part above the updater's does not end
// the comparison, so this is not an ordering of versions.
VersionOrder compare_versions(std::string_view updater, std::string_view current);

}  // namespace capture_card
