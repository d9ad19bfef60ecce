#pragma once

#include <QEvent>

#include "ui/window_commands.h"

namespace quistrel::ui {

// A window command on its way through the window thread's event queue.
class CommandEvent final : public QEvent {
public:
    static QEvent::Type kind();

    explicit CommandEvent(WindowCommand command);

    const WindowCommand& command() const { return command_; }

private:
    WindowCommand command_;
};

}  // namespace quistrel::ui
