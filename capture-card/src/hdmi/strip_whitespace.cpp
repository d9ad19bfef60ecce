#include "common/utf8.h"
#include "hdmi/hdmi_info_parser.h"

namespace capture_card {
namespace {

// The Unicode White_Space property.
bool is_white_space(char32_t scalar) {
    return (scalar >= 0x09 && scalar <= 0x0D) || scalar == 0x20 || scalar == 0x85 || scalar == 0xA0 ||
           scalar == 0x1680 || (scalar >= 0x2000 && scalar <= 0x200A) || scalar == 0x2028 ||
           scalar == 0x2029 || scalar == 0x202F || scalar == 0x205F || scalar == 0x3000;
}

}  // namespace

std::string strip_whitespace(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    while (!text.empty()) {
        const auto step = next_utf8_step(text);
        if (!step.scalar || !is_white_space(*step.scalar)) kept.append(text.substr(0, step.length));
        text.remove_prefix(step.length);
    }
    return kept;
}

}  // namespace capture_card
