#include "ui/window_position.h"

#include <cmath>

#include <QGuiApplication>
#include <QScreen>

namespace quistrel::ui {
namespace {

// QRect's right() is the last pixel inside; the centre lies between left and
// left + width.
int centred_start(int start, int length, int window_length) {
    const double centre = (static_cast<double>(start) + static_cast<double>(start + length)) / 2.0;
    return static_cast<int>(std::round(centre - window_length / 2.0));
}

}  // namespace

QPoint window_position(std::optional<QRect> work_area) {
    if (!work_area) return {0, 0};
    return {centred_start(work_area->left(), work_area->width(), window_width),
            centred_start(work_area->top(), work_area->height(), window_height)};
}

std::optional<QRect> primary_work_area() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return std::nullopt;
    return screen->availableGeometry();
}

}  // namespace quistrel::ui
