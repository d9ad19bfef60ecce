/*
 * Validates and repairs UTF-8 by decoding one sequence at a time. classify_lead picks a sequence's
 * length and the range its second byte must fall in. decode_one checks the following bytes and
 * builds the scalar. find_utf8_fault stops at the first bad sequence, while next_utf8_step and
 * to_valid_utf8 step over each one.
 */
#include "common/utf8.h"

#include <cstdint>

namespace capture_card {
namespace {

bool is_continuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

// The accepted range of the byte after a lead byte: the tight ranges rule out
// over-long forms, surrogates and values above U+10FFFF.
struct SecondByteRange {
    std::uint8_t low;
    std::uint8_t high;
};

struct LeadByte {
    std::size_t length;  // 0 when the byte cannot start a sequence
    SecondByteRange second;
    char32_t initial_bits;
};

// Bytes 0x80 to 0xC1 and 0xF5 to 0xFF get length 0 because they can never start a sequence.
LeadByte classify_lead(std::uint8_t byte) {
    if (byte < 0x80) return {1, {0, 0}, byte};
    if (byte >= 0xC2 && byte <= 0xDF) return {2, {0x80, 0xBF}, char32_t(byte & 0x1F)};
    if (byte == 0xE0) return {3, {0xA0, 0xBF}, char32_t(byte & 0x0F)};
    if (byte == 0xED) return {3, {0x80, 0x9F}, char32_t(byte & 0x0F)};
    if (byte >= 0xE1 && byte <= 0xEF) return {3, {0x80, 0xBF}, char32_t(byte & 0x0F)};
    if (byte == 0xF0) return {4, {0x90, 0xBF}, char32_t(byte & 0x07)};
    if (byte == 0xF4) return {4, {0x80, 0x8F}, char32_t(byte & 0x07)};
    if (byte >= 0xF1 && byte <= 0xF3) return {4, {0x80, 0xBF}, char32_t(byte & 0x07)};
    return {0, {0, 0}, 0};
}

struct Decoded {
    std::optional<char32_t> scalar;
    // For a scalar: its length. Otherwise: the invalid sequence's length, or
    // absent when the bytes ran out inside the sequence.
    std::optional<std::size_t> length;
};

// bytes must not be empty, since bytes[0] is read unchecked. An invalid sequence's length is the
// index of the first byte that does not fit. For example, E0 41 fails at index 1, so only the lead
// is skipped and 0x41 decodes on the next step.
Decoded decode_one(std::string_view bytes) {
    const auto lead = classify_lead(static_cast<std::uint8_t>(bytes[0]));
    if (lead.length == 0) return {std::nullopt, 1};
    char32_t scalar = lead.initial_bits;
    for (std::size_t index = 1; index < lead.length; ++index) {
        if (index >= bytes.size()) return {std::nullopt, std::nullopt};
        const auto byte = static_cast<std::uint8_t>(bytes[index]);
        const bool fits = index == 1 ? (byte >= lead.second.low && byte <= lead.second.high)
                                     : is_continuation(byte);
        if (!fits) return {std::nullopt, index};
        // Each later byte adds six bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
        scalar = (scalar << 6) | (byte & 0x3F);
    }
    return {scalar, lead.length};
}

}  // namespace

std::optional<Utf8Fault> find_utf8_fault(std::string_view bytes) {
    std::size_t position = 0;
    while (position < bytes.size()) {
        const auto decoded = decode_one(bytes.substr(position));
        if (!decoded.scalar) return Utf8Fault{position, decoded.length};
        position += *decoded.length;
    }
    return std::nullopt;
}

Utf8Step next_utf8_step(std::string_view bytes) {
    const auto decoded = decode_one(bytes);
    // A sequence cut off by the end of the text has no length of its own, so the step covers all
    // remaining bytes.
    return {decoded.scalar, decoded.length.value_or(bytes.size())};
}

std::string to_valid_utf8(std::string_view bytes) {
    // Valid text is copied whole, without the walk.
    if (!find_utf8_fault(bytes)) return std::string(bytes);
    std::string text;
    text.reserve(bytes.size() + 8);
    while (!bytes.empty()) {
        const auto step = next_utf8_step(bytes);
        if (step.scalar) {
            text.append(bytes.substr(0, step.length));
        } else {
            text.append("\xEF\xBF\xBD");
        }
        bytes.remove_prefix(step.length);
    }
    return text;
}

}  // namespace capture_card
