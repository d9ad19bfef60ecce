#pragma once

#include <cstdint>
#include <string_view>

#include "common/expected.h"
#include "hdmi/hdmi_info.h"

namespace capture_card {

// An unsigned hexadecimal number that must fit one byte: digits 0-9, a-f and
// A-F after at most one leading '+'. Written by hand because the standard
// parsers accept what this must refuse (leading blanks, "0x", a '-').
Expected<std::uint8_t, IntErrorKind> parse_hex_byte(std::string_view text);

}  // namespace capture_card
