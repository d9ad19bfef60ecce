#pragma once

#include <type_traits>
#include <utility>

#include "log/log.h"
#include "ui/event_sink.h"
#include "ui/log_target.h"
#include "ui/window_commands.h"

namespace quistrel::ui {

// Hands one command to the window; a refusal is logged and reported (false).
template <typename Payload>
bool post_command(const EventSink& sink, Selector<Payload> selector, std::type_identity_t<Payload> payload) {
    const auto refused = sink.submit(WindowCommand(selector, std::move(payload)));
    if (refused) {
        capture_card::logging::error(log_target, "Failed to submit command {}: {}", selector.id, short_name(*refused));
    }
    return !refused;
}

}  // namespace quistrel::ui
