#include "hdmi/hdmi_info_parser.h"

namespace capture_card {
namespace {

constexpr std::string_view kPrefix = "[HDMI_info]";
constexpr std::size_t kUsedBytes = 16;

std::optional<bool> flag(std::uint8_t byte) {
    if (byte > 1) return std::nullopt;
    return byte == 1;
}

std::optional<std::uint16_t> big_endian_word(std::uint8_t high, std::uint8_t low) {
    const auto word = static_cast<std::uint16_t>((high << 8) | low);
    if (word == 0xFFFF) return std::nullopt;
    return word;
}

std::optional<ColorDepth> color_depth(std::uint8_t byte) {
    switch (byte) {
        case 8: return ColorDepth::Bits8;
        case 10: return ColorDepth::Bits10;
        case 12: return ColorDepth::Bits12;
        default: return std::nullopt;
    }
}

std::optional<std::uint8_t> plain_byte(std::uint8_t byte) {
    if (byte == 0xFF) return std::nullopt;
    return byte;
}

template <typename Code, std::uint8_t kValueCount>
std::optional<Code> code(std::uint8_t byte) {
    if (byte >= kValueCount) return std::nullopt;
    return Code{byte};
}

HdmiInfo fields_from(const std::vector<std::uint8_t>& bytes) {
    HdmiInfo info;
    info.flag_0 = flag(bytes[0]);
    info.flag_1 = flag(bytes[1]);
    info.word_2 = big_endian_word(bytes[2], bytes[3]);
    info.word_4 = big_endian_word(bytes[4], bytes[5]);
    info.color_depth = color_depth(bytes[6]);
    info.byte_7 = plain_byte(bytes[7]);
    info.flag_8 = flag(bytes[8]);
    info.flag_9 = flag(bytes[9]);
    info.code_10 = code<CodeOf3, 3>(bytes[10]);
    info.code_11 = code<CodeOf4, 4>(bytes[11]);
    info.code_12 = code<CodeOf4, 4>(bytes[12]);
    info.byte_13 = plain_byte(bytes[13]);
    info.code_14 = code<CodeOf3, 3>(bytes[14]);
    info.flag_15 = flag(bytes[15]);
    return info;
}

}  // namespace

Expected<HdmiInfo, HdmiInfoError> parse_hdmi_info(std::string text) {
    const std::string_view view = text;
    if (!view.starts_with(kPrefix)) return HdmiInfoError::invalid_string();
    const auto bytes = decode_hex(strip_whitespace(view.substr(kPrefix.size())));
    if (!bytes) return bytes.error();
    if (bytes->size() < kUsedBytes) return HdmiInfoError::invalid_string();
    return fields_from(*bytes);
}

}  // namespace capture_card
