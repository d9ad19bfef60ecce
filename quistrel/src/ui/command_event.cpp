/*
 * Carries a window command through Qt's event queue as an event of one type, registered once per
 * process.
 */
#include "ui/command_event.h"

#include <utility>

namespace quistrel::ui {

QEvent::Type CommandEvent::kind() {
    static const auto registered = static_cast<QEvent::Type>(QEvent::registerEventType());
    return registered;
}

CommandEvent::CommandEvent(WindowCommand command) : QEvent(kind()), command_(std::move(command)) {}

}  // namespace quistrel::ui
