#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quistrel::ui {

// A run of text with its own look; the window turns the runs into a label.
struct TextSpan {
    std::string text;
    bool underlined = false;
    std::optional<std::uint32_t> colour_rgba;  // 0xRRGGBBAA; absent: the label's colour

    bool operator==(const TextSpan&) const = default;
};

using RichText = std::vector<TextSpan>;

// Built once and shared by every copy of the state, so that the repaint check
// can compare it by identity.
using SharedRichText = std::shared_ptr<const RichText>;

}  // namespace quistrel::ui
