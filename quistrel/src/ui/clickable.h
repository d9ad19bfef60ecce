#pragma once

#include <functional>
#include <utility>

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QSvgWidget>

namespace quistrel::ui {

// A widget that calls its handler when the left button is pressed and
// released over it, as a button does; given a focus policy, also when Space,
// Enter or Return is pressed while it has the keyboard focus (once per
// press: a held key does not repeat it).
template <typename Widget>
class Clickable : public Widget {
public:
    template <typename... Args>
    explicit Clickable(std::function<void()> on_click, Args&&... args)
        : Widget(std::forward<Args>(args)...), on_click_(std::move(on_click)) {
        this->setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && this->rect().contains(event->position().toPoint())) on_click_();
        Widget::mouseReleaseEvent(event);
    }

    void keyPressEvent(QKeyEvent* event) override {
        switch (event->key()) {
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (!event->isAutoRepeat()) on_click_();
            event->accept();
            return;
        default:
            Widget::keyPressEvent(event);
        }
    }

private:
    std::function<void()> on_click_;
};

using ClickableLabel = Clickable<QLabel>;
using ClickableSvg = Clickable<QSvgWidget>;

}  // namespace quistrel::ui
