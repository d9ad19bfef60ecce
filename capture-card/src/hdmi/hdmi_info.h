#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace capture_card {

enum class ColorDepth : std::uint8_t { Bits8 = 8, Bits10 = 10, Bits12 = 12 };

// Small codes the card reports by number only; no names exist for their values.
enum class CodeOf3 : std::uint8_t {};  // 0..2
enum class CodeOf4 : std::uint8_t {};  // 0..3

// The card's HDMI-input report, one optional value per byte position. The
// names stand for position and kind: nothing tells what each byte means.
struct HdmiInfo {
    std::optional<bool> flag_0;
    std::optional<bool> flag_1;
    std::optional<std::uint16_t> word_2;
    std::optional<std::uint16_t> word_4;
    std::optional<ColorDepth> color_depth;
    std::optional<std::uint8_t> byte_7;
    std::optional<bool> flag_8;
    std::optional<bool> flag_9;
    std::optional<CodeOf3> code_10;
    std::optional<CodeOf4> code_11;
    std::optional<CodeOf4> code_12;
    std::optional<std::uint8_t> byte_13;
    std::optional<CodeOf3> code_14;
    std::optional<bool> flag_15;

    bool operator==(const HdmiInfo&) const = default;
};

// Why a hexadecimal number did not parse.
enum class IntErrorKind : std::uint8_t { Empty, InvalidDigit, PosOverflow };

class HdmiInfoError {
public:
    enum class Kind : std::uint8_t { ParseInt, Utf8, InvalidString };

    static HdmiInfoError parse_int(IntErrorKind reason) {
        HdmiInfoError error{Kind::ParseInt};
        error.int_error_ = reason;
        return error;
    }
    // valid_up_to: bytes of the piece that were valid UTF-8; error_len: length
    // of the invalid sequence, absent when the piece ended inside a sequence.
    static HdmiInfoError utf8(std::size_t valid_up_to, std::optional<std::size_t> error_len) {
        HdmiInfoError error{Kind::Utf8};
        error.valid_up_to_ = valid_up_to;
        error.error_len_ = error_len;
        return error;
    }
    static HdmiInfoError invalid_string() { return HdmiInfoError{Kind::InvalidString}; }

    Kind kind() const { return kind_; }
    IntErrorKind int_error() const { return int_error_; }
    std::size_t valid_up_to() const { return valid_up_to_; }
    std::optional<std::size_t> error_len() const { return error_len_; }

    bool operator==(const HdmiInfoError&) const = default;

private:
    explicit HdmiInfoError(Kind kind) : kind_(kind) {}

    Kind kind_;
    IntErrorKind int_error_ = IntErrorKind::InvalidDigit;
    std::size_t valid_up_to_ = 0;
    std::optional<std::size_t> error_len_;
};

// "InvalidString", "ParseInt(InvalidDigit)", "Utf8(valid_up_to: 1, error_len: 1)";
// an unknown sequence length reads "error_len: none".
std::string debug_text(const HdmiInfoError& error);

}  // namespace capture_card
