#include "ui/support_link.h"

namespace quistrel::ui {

namespace {
constexpr std::uint32_t accent_colour = 0x8a00fcff;
}

SharedRichText make_support_link_text() {
    return std::make_shared<const RichText>(RichText{
        TextSpan{"For assistance, please visit the ", false, std::nullopt},
        TextSpan{"Quenmar Support Center", true, accent_colour},
        TextSpan{".", false, std::nullopt},
    });
}

}  // namespace quistrel::ui
