#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/expected.h"
#include "hdmi/hdmi_info.h"

namespace capture_card {

// The SDK's HDMI information line: "[HDMI_info]" and then the report's bytes
// as hexadecimal pairs with white space between them. Fewer than 16 bytes,
// or a missing prefix, is InvalidString; bytes 16 and later are ignored.
Expected<HdmiInfo, HdmiInfoError> parse_hdmi_info(std::string text);

// The text without any character of the Unicode White_Space set. Bytes that
// are not UTF-8 are kept as they are.
std::string strip_whitespace(std::string_view text);

// Two bytes of text per byte of result, from the start; an odd last byte of
// text is a piece of its own. A piece must be UTF-8 by itself (else Utf8) and
// a hexadecimal number of one byte (else ParseInt). The first bad piece wins.
Expected<std::vector<std::uint8_t>, HdmiInfoError> decode_hex(std::string_view text);

}  // namespace capture_card
