#pragma once
// UTF-16 texts at the boundary (paths, wide log lines) and their UTF-8 form.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace telvoran {

// The text up to its NUL; empty for a null pointer.
std::u16string_view wideTextView(const char16_t* text);

// UTF-8 form of a UTF-16 text; nothing when it holds a lone surrogate.
std::optional<std::string> utf16ToUtf8(std::u16string_view text);

// UTF-16 form of a UTF-8 text; invalid bytes become U+FFFD.
std::u16string utf8ToUtf16(std::string_view text);

// A path from a UTF-16 path argument; nothing for a null or malformed one.
std::optional<std::filesystem::path> pathFromWide(const char16_t* text);

} // namespace telvoran
