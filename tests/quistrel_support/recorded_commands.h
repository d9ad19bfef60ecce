#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ui/event_sink.h"
#include "ui/window_commands.h"

namespace quistrel::ui::testing {

// A command as a text: its id, then its payload's debug form, such as
// capture_card_state: Connected(FirmwareVersion { version: "0e.07.80.0201ff" })
std::string describe(const WindowCommand& command);

// Stands in for the window: keeps every command the worker threads submit.
class RecordedCommands {
public:
    RecordedCommands();
    ~RecordedCommands();
    RecordedCommands(const RecordedCommands&) = delete;
    RecordedCommands& operator=(const RecordedCommands&) = delete;

    const EventSink& sink() const { return sink_; }
    // As when the window is gone: later submissions are refused.
    void close() const { sink_.close(); }

    // The commands so far, described.
    std::vector<std::string> all() const;
    // Waits (a few seconds at most) until the described commands satisfy
    // `done`; returns them either way.
    std::vector<std::string> wait_until(const std::function<bool(const std::vector<std::string>&)>& done) const;
    std::vector<std::string> wait_for_count(std::size_t count) const;
    // Waits for a command whose description starts with `prefix`.
    std::vector<std::string> wait_for(const std::string& prefix) const;

private:
    void receive(WindowCommand command);

    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<std::string> commands_;
    EventSink sink_;
};

}  // namespace quistrel::ui::testing
