#include "platform/debug_output.h"

#include <atomic>
#include <unistd.h>

#include "platform/write_signal_guard.h"

namespace telvoran::platform {

namespace {
std::atomic<DebugOutputSink> g_sink{nullptr};

// A pipe nobody reads any more loses the line; later lines are still tried.
void writeToStderr(std::string_view message) {
    const WriteSignalGuard quiet;
    const char* data = message.data();
    size_t left = message.size();
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, data, left);
        if (written <= 0) {
            return;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
}
} // namespace

void writeDebugOutput(std::string_view message) {
    if (const DebugOutputSink sink = g_sink.load(std::memory_order_acquire)) {
        sink(message);
        return;
    }
    writeToStderr(message);
}

void setDebugOutputSink(DebugOutputSink sink) { g_sink.store(sink, std::memory_order_release); }

} // namespace telvoran::platform
