#pragma once

#include <QColor>
#include <QString>

class QWidget;

namespace quistrel::ui::theme {

inline const QColor window_background{0xff, 0xff, 0xff};
inline const QColor label_text{0x44, 0x42, 0x59};
// Update button, filled part of the progress bar, support centre's name.
inline const QColor accent{0x8a, 0x00, 0xfc};
inline const QColor progress_track{0xe8, 0xeb, 0xed};
inline const QColor border{0xdb, 0xdb, 0xdb};
// Label and border of the Exit button while an update keeps it from closing.
inline const QColor greyed_out{0xe8, 0xeb, 0xed};
// The keyboard focus mark of the buttons and the support link. A mark must
// stand out at least 3:1 from what it sits on: black does on the Update
// button's accent (3.5:1) as on the white window and Exit button (21:1);
// the label colour, on the accent, only 1.6:1.
inline const QColor focus_mark{0x00, 0x00, 0x00};

inline constexpr int progress_bar_height = 24;
inline constexpr int progress_bar_border = 2;
// The border of the button that has the keyboard focus, in the focus colour.
inline constexpr int focus_mark_width = 2;
// Around the support link's text: its focus mark and one unit of space.
inline constexpr int link_focus_room = focus_mark_width + 1;

// Object names the style sheet refers to.
inline constexpr const char* window_name = "quistrel_window";
inline constexpr const char* update_button_name = "update_button";
inline constexpr const char* exit_button_name = "exit_button";

// Flat buttons without rounded corners: the Update button in the accent
// colour, the Exit button white with a grey border that greys out entirely
// while it is disabled; a square progress bar with a grey border. The button
// with the keyboard focus has a border in the focus colour.
QString style_sheet();

// Colours and styles, applied before the window opens.
void configure_theme(QWidget& window);

}  // namespace quistrel::ui::theme
