#include "ui/link_label.h"

#include <algorithm>
#include <utility>

#include <QPainter>
#include <qdrawutil.h>

#include "ui/theme.h"

namespace quistrel::ui {

LinkLabel::LinkLabel(std::function<void()> on_click, const QString& html) : ClickableLabel(std::move(on_click), html) {
    setTextFormat(Qt::RichText);
    setWordWrap(false);
    // Reached with Tab only: a click does not leave a focus mark behind.
    setFocusPolicy(Qt::TabFocus);
    const int room = theme::link_focus_room;
    setContentsMargins(room, room, room, room);
}

void LinkLabel::paintEvent(QPaintEvent* event) {
    ClickableLabel::paintEvent(event);
    if (!hasFocus()) return;
    // Around the text, not the whole width the label may take.
    const QRect frame(0, 0, std::min(sizeHint().width(), width()), height());
    QPainter painter(this);
    qDrawPlainRect(&painter, frame, theme::focus_mark, theme::focus_mark_width);
}

}  // namespace quistrel::ui
