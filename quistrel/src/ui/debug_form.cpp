/*
 * Formats values for log lines: texts are quoted with control bytes escaped, floats are written as
 * the shortest decimal that reads back the same, and the card's payload types are spelled out by
 * alternative. debug_float splits the float into sign, digits and decimal exponent with to_chars,
 * then lays those out with a point or, for very small or large magnitudes, with an exponent.
 */
#include "ui/debug_form.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>
#include <type_traits>

#include <fmt/format.h>

namespace quistrel::ui {

namespace {

void append_escaped(std::string& out, char character) {
    switch (character) {
    case '\\': out += "\\\\"; return;
    case '"': out += "\\\""; return;
    case '\t': out += "\\t"; return;
    case '\r': out += "\\r"; return;
    case '\n': out += "\\n"; return;
    case '\0': out += "\\0"; return;
    default: break;
    }
    const auto byte = static_cast<unsigned char>(character);
    if (byte < 0x20 || byte == 0x7F) {
        out += fmt::format("\\u{{{:x}}}", byte);
    } else {
        out += character;
    }
}

// The fewest significant digits that read back as the same float, and the
// decimal exponent of the first digit: 37.5 gives "375" and 1.
struct ShortestDigits {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

ShortestDigits shortest_digits(float value) {
    std::array<char, 64> buffer{};
    // Scientific form without a precision gives the shortest digits that round-trip: 37.5F becomes
    // "3.75e+01".
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
    const std::string_view text(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
    ShortestDigits shortest;
    const auto e = text.find('e');
    // Before the 'e' the sign is noted and the point dropped, so "3.75" gives digits "375".
    for (const char character : text.substr(0, e)) {
        if (character == '-') {
            shortest.negative = true;
        } else if (character != '.') {
            shortest.digits += character;
        }
    }
    std::string_view exponent = text.substr(e + 1);
    // from_chars takes no leading plus, so "+01" is cut to "01" and read as 1; a minus stays.
    if (exponent.front() == '+') {
        exponent.remove_prefix(1);
    }
    std::from_chars(exponent.data(), exponent.data() + exponent.size(), shortest.exponent);
    return shortest;
}

std::string with_exponent(const ShortestDigits& shortest) {
    std::string text = shortest.negative ? "-" : "";
    // One digit, then the rest after a point: digits "15" with exponent 16 give "1.5e16", a lone
    // "1" with exponent -5 gives "1e-5".
    text += shortest.digits.substr(0, 1);
    if (shortest.digits.size() > 1) {
        text += '.';
        text += shortest.digits.substr(1);
    }
    return text + 'e' + std::to_string(shortest.exponent);
}

std::string with_point(const ShortestDigits& shortest) {
    std::string text = shortest.negative ? "-" : "";
    const auto& digits = shortest.digits;
    if (shortest.exponent < 0) {
        // Exponent -3 with digits "125": "0.", two zeros, then "125", giving 0.00125.
        return text + "0." + std::string(static_cast<std::size_t>(-shortest.exponent - 1), '0') + digits;
    }
    const auto whole_digits = static_cast<std::size_t>(shortest.exponent) + 1;
    // Too few digits for the whole part are padded with zeros and ".0" is added: 50.0F gives
    // digits "5", exponent 1, whole_digits 2, so "50.0".
    if (digits.size() <= whole_digits) {
        return text + digits + std::string(whole_digits - digits.size(), '0') + ".0";
    }
    // Digits "125" with exponent 1 split after two: "12.5".
    return text + digits.substr(0, whole_digits) + '.' + digits.substr(whole_digits);
}

}  // namespace

std::string debug_string(std::string_view text) {
    std::string out = "\"";
    for (const char character : text) {
        append_escaped(out, character);
    }
    out += '"';
    return out;
}

std::string debug_bool(bool value) {
    return value ? "true" : "false";
}

std::string debug_float(float value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value < 0.0F ? "-inf" : "inf";
    }
    const float magnitude = std::fabs(value);
    const ShortestDigits shortest = shortest_digits(value);
    // Zero is kept out of the exponent form: to_chars gives "0e+00", so 0.0F prints "0.0" and
    // -0.0F "-0.0".
    if (magnitude != 0.0F && (magnitude < 1e-4F || magnitude >= 1e16F)) {
        return with_exponent(shortest);
    }
    return with_point(shortest);
}

std::string debug_form(const constants::FirmwareVersion& firmware) {
    return fmt::format("FirmwareVersion {{ version: {} }}", debug_string(firmware.version));
}

std::string debug_form(const constants::CaptureCardState& state) {
    return std::visit(
        [](const auto& alternative) -> std::string {
            using Alternative = std::decay_t<decltype(alternative)>;
            if constexpr (std::is_same_v<Alternative, constants::Connected>) {
                return fmt::format("Connected({})", debug_form(alternative.firmware));
            } else if constexpr (std::is_same_v<Alternative, constants::MoreThanOneConnected>) {
                return "MoreThanOneConnected";
            } else {
                return "NoDeviceFound";
            }
        },
        state);
}

std::string debug_form(const constants::ProgressPercentage& progress) {
    return debug_float(progress.percent);
}

std::string debug_form(const capture_card::CaptureCardSdkError& error) {
    return capture_card::debug_text(error);
}

std::string debug_form(std::span<const std::string> texts) {
    std::string out = "[";
    for (std::size_t index = 0; index < texts.size(); ++index) {
        // Commas go only between items; an empty span gives "[]".
        if (index > 0) {
            out += ", ";
        }
        out += debug_string(texts[index]);
    }
    out += ']';
    return out;
}

}  // namespace quistrel::ui
