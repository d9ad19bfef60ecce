#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "ui/window_commands.h"

namespace quistrel::ui {

enum class SubmitError : std::uint8_t { WindowGone };

std::string_view short_name(SubmitError error);

// How worker threads hand commands to the window. Copies share one
// connection; the window delivers each command to its own thread, and closes
// the connection before it goes away, after which every submission is refused.
class EventSink {
public:
    using Deliver = std::function<void(WindowCommand)>;

    explicit EventSink(Deliver deliver);

    std::optional<SubmitError> submit(WindowCommand command) const;

    // Waits for a submission under way; none is delivered afterwards.
    void close() const;

private:
    struct Connection {
        std::mutex mutex;
        Deliver deliver;
    };

    std::shared_ptr<Connection> connection_;
};

}  // namespace quistrel::ui
