#pragma once
// Captures what the library writes to the debugger output.
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/debug_output.h"

namespace telvoran::testing {

class DebugCapture {
public:
    DebugCapture() {
        std::lock_guard guard(mutex());
        buffer().clear();
        telvoran::platform::setDebugOutputSink(&DebugCapture::append);
    }
    ~DebugCapture() {
        telvoran::platform::setDebugOutputSink(nullptr);
        watch({});
    }
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;

    std::string text() const {
        std::lock_guard guard(mutex());
        return buffer();
    }
    void clear() {
        std::lock_guard guard(mutex());
        buffer().clear();
    }
    // Calls `watcher` with each message as it is written, on the writer's
    // thread; an empty one stops watching.
    void watch(std::function<void(std::string_view)> watcher) {
        std::lock_guard guard(mutex());
        watcherSlot() = std::move(watcher);
    }

private:
    static void append(std::string_view message) {
        std::lock_guard guard(mutex());
        buffer().append(message);
        if (watcherSlot()) {
            watcherSlot()(message);
        }
    }
    static std::function<void(std::string_view)>& watcherSlot() {
        static std::function<void(std::string_view)> watcher;
        return watcher;
    }
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::string& buffer() {
        static std::string b;
        return b;
    }
};

} // namespace telvoran::testing
