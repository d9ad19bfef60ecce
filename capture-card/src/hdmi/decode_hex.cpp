/*
 * Turns hexadecimal text into bytes two characters at a time, checking each piece as UTF-8 before
 * parsing it as a number.
 */
#include "common/utf8.h"
#include "hdmi/hdmi_info_parser.h"
#include "hdmi/hex_byte.h"

namespace capture_card {

Expected<std::vector<std::uint8_t>, HdmiInfoError> decode_hex(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve((text.size() + 1) / 2);
    for (std::size_t start = 0; start < text.size(); start += 2) {
        const auto piece = text.substr(start, 2);
        // A piece that cuts a multi-byte character reports Utf8, while a whole non-ASCII character
        // reports ParseInt.
        if (const auto fault = find_utf8_fault(piece)) {
            return HdmiInfoError::utf8(fault->valid_up_to, fault->error_len);
        }
        const auto value = parse_hex_byte(piece);
        if (!value) return HdmiInfoError::parse_int(value.error());
        bytes.push_back(*value);
    }
    return bytes;
}

}  // namespace capture_card
