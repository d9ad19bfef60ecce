#pragma once

#include <QString>

#include "ui/rich_text.h"

namespace quistrel::ui {

// The runs as label markup: each text escaped, underlined and coloured as its
// run says; runs without a colour take the label's.
QString rich_text_html(const RichText& text);

}  // namespace quistrel::ui
