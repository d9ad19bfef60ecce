/*
 * Parses one unsigned hexadecimal number that must fit in a byte. It accepts one leading '+',
 * digits of either case, and any number of leading zeros, so "00FF" gives 255.
 */
#include "hdmi/hex_byte.h"

#include <optional>

namespace capture_card {
namespace {

std::optional<unsigned> hex_digit_value(char digit) {
    if (digit >= '0' && digit <= '9') return unsigned(digit - '0');
    if (digit >= 'a' && digit <= 'f') return unsigned(digit - 'a' + 10);
    if (digit >= 'A' && digit <= 'F') return unsigned(digit - 'A' + 10);
    return std::nullopt;
}

}  // namespace

Expected<std::uint8_t, IntErrorKind> parse_hex_byte(std::string_view text) {
    if (text.empty()) return IntErrorKind::Empty;
    // A lone "+" is InvalidDigit, not Empty.
    if (text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty()) return IntErrorKind::InvalidDigit;
    }
    unsigned value = 0;
    for (const char digit : text) {
        const auto digit_value = hex_digit_value(digit);
        if (!digit_value) return IntErrorKind::InvalidDigit;
        value = value * 16 + *digit_value;
        // Checked after each digit, so "100" fails at its third digit: 1, then 16, then 256, which
        // is over 0xFF.
        if (value > 0xFF) return IntErrorKind::PosOverflow;
    }
    return static_cast<std::uint8_t>(value);
}

}  // namespace capture_card
