#pragma once

#include <functional>

#include "ui/clickable.h"

namespace quistrel::ui {

// A one-line rich-text link that Tab reaches, as it does the buttons, and
// that Space, Enter or Return opens as a click does. With the keyboard focus
// its text is framed in the buttons' focus mark; room for the frame is kept
// around the text at all times, so taking the focus moves nothing.
class LinkLabel final : public ClickableLabel {
public:
    LinkLabel(std::function<void()> on_click, const QString& html);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace quistrel::ui
