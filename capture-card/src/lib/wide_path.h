#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace capture_card {

// The path as UTF-16 for the SDK, its last code unit the terminating 0.
// Absent when the path is not UTF-8 or holds a 0 before its end.
std::optional<std::u16string> to_wide_nul(const std::filesystem::path& path);

}  // namespace capture_card
