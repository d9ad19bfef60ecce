#pragma once

#include <optional>

#include <QPoint>
#include <QRect>

namespace quistrel::ui {

inline constexpr int window_width = 460;
inline constexpr int window_height = 400;

// The top-left corner that centres the window on the work area (the primary
// screen without its panels), halves rounded away from zero; (0, 0) without
// a primary screen.
QPoint window_position(std::optional<QRect> work_area);

std::optional<QRect> primary_work_area();

}  // namespace quistrel::ui
