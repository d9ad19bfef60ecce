#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace capture_card {

// Where a byte text stops being valid UTF-8.
struct Utf8Fault {
    std::size_t valid_up_to;
    // Length of the invalid sequence at valid_up_to; absent when the text
    // ends inside a sequence that could still have been completed.
    std::optional<std::size_t> error_len;

    bool operator==(const Utf8Fault&) const = default;
};

std::optional<Utf8Fault> find_utf8_fault(std::string_view bytes);

// Each invalid sequence becomes U+FFFD; valid text is returned unchanged.
std::string to_valid_utf8(std::string_view bytes);

// One step through a byte text: a scalar value and its length in bytes, or
// (when the bytes at that place are not UTF-8) no value and the length of the
// bytes to step over.
struct Utf8Step {
    std::optional<char32_t> scalar;
    std::size_t length;
};

Utf8Step next_utf8_step(std::string_view bytes);

}  // namespace capture_card
