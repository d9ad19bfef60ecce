#pragma once
// Captures what the library writes to the debugger output.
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
    ~DebugCapture() { telvoran::platform::setDebugOutputSink(nullptr); }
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

private:
    static void append(std::string_view message) {
        std::lock_guard guard(mutex());
        buffer().append(message);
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
