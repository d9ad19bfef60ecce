/*
 * Lets every copy of a sink share one mutex-guarded `Connection`. `submit` calls `deliver` under
 * the lock, and `close` clears it under the same lock. A submission thus either finishes before
 * `close` returns or finds no `deliver` and gets WindowGone.
 */
#include "ui/event_sink.h"

#include <utility>

namespace quistrel::ui {

std::string_view short_name(SubmitError error) {
    switch (error) {
    case SubmitError::WindowGone: return "WindowGone";
    }
    // Reached only with a value outside the enumerators.
    return "WindowGone";
}

EventSink::EventSink(Deliver deliver) : connection_(std::make_shared<Connection>()) {
    connection_->deliver = std::move(deliver);
}

std::optional<SubmitError> EventSink::submit(WindowCommand command) const {
    std::lock_guard lock(connection_->mutex);
    if (!connection_->deliver) return SubmitError::WindowGone;
    connection_->deliver(std::move(command));
    return std::nullopt;
}

void EventSink::close() const {
    std::lock_guard lock(connection_->mutex);
    connection_->deliver = nullptr;
}

}  // namespace quistrel::ui
