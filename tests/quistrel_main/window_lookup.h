#pragma once
// The program's window, as a test that runs the whole program finds it.
#include <QApplication>
#include <QString>
#include <QWidget>

namespace quistrel::testing {

// The widget named `name` in any of the program's windows; null when there
// is none (yet).
template <typename Widget>
Widget* find_in_window(const char* name) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* widget = window->findChild<Widget*>(QString::fromLatin1(name))) return widget;
    }
    return nullptr;
}

}  // namespace quistrel::testing
