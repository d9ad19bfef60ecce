#include "ui/theme.h"

#include <QPalette>
#include <QWidget>

namespace quistrel::ui::theme {
namespace {
QString hex(const QColor& colour) { return colour.name(QColor::HexRgb); }
}  // namespace

QString style_sheet() {
    return QStringLiteral(
               "QLabel { color: %1; }"
               "QPushButton { border-radius: 0px; border: 1px solid %2; }"
               "QPushButton#%3 { color: %4; background-color: %5; border-color: %5; }"
               "QPushButton#%6 { color: %1; background-color: %4; border-color: %2; }"
               "QPushButton#%6:disabled { color: %7; border-color: %7; }"
               // The button that has the keyboard focus, in the theme's
               // colours rather than the platform's focus frame.
               "QPushButton#%3:focus, QPushButton#%6:focus { border: %10px solid %11; outline: none; }"
               "QProgressBar { border: %8px solid %2; border-radius: 0px; background-color: %9; }"
               "QProgressBar::chunk { background-color: %5; }")
        .arg(hex(label_text), hex(border), QString::fromLatin1(update_button_name), hex(window_background),
             hex(accent), QString::fromLatin1(exit_button_name), hex(greyed_out))
        .arg(progress_bar_border)
        .arg(hex(progress_track))
        .arg(focus_mark_width)
        .arg(hex(focus_mark));
}

void configure_theme(QWidget& window) {
    window.setObjectName(QString::fromLatin1(window_name));
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, window_background);
    palette.setColor(QPalette::WindowText, label_text);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.setStyleSheet(style_sheet());
}

}  // namespace quistrel::ui::theme
