#pragma once

#include <functional>

#include <QString>

#include "ui/clickable.h"
#include "ui/link_label.h"

class QProgressBar;
class QPushButton;
class QWidget;

namespace quistrel::ui {

// The widgets the window changes as its state changes.
struct WindowWidgets {
    ClickableSvg* close_icon;
    QSvgWidget* logo;
    QLabel* title;
    QLabel* version_label;
    QWidget* status_area;
    QLabel* status_label;
    LinkLabel* support_link;
    QProgressBar* progress_bar;
    QPushButton* update_button;
    QPushButton* exit_button;
};

struct WindowHandlers {
    std::function<void()> close_icon;
    std::function<void()> update;
    std::function<void()> exit;
    std::function<void()> support_link;
};

// Lays out the window from top to bottom: the close icon at the top right,
// the logo, the title, the shipped version, the status area with the support
// link, the progress row, and the Update and Exit buttons at the bottom
// right. The Update button keeps its place when hidden, so Exit never moves.
// The progress bar's value for a fraction 0..1 of the whole update.
int progress_bar_value(double fraction);

WindowWidgets build_window_widgets(QWidget& window, const WindowHandlers& handlers, const QString& support_link_html);

}  // namespace quistrel::ui
