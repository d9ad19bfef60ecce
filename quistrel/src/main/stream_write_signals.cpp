#include "main/stream_write_signals.h"

#include <csignal>

namespace quistrel {
namespace {

extern "C" void drop_stream_write_signal(int) {}

}  // namespace

// Caught by a handler that does nothing rather than set to SIG_IGN: an
// ignored signal stays ignored across exec, and a program we start (the
// browser for the support link) would then outlive a closed pipe it writes
// to. A caught one is back at its default there.
void ignore_stream_write_signals() {
    struct sigaction drop {};
    drop.sa_handler = drop_stream_write_signal;
    sigemptyset(&drop.sa_mask);
    drop.sa_flags = SA_RESTART;
    for (const int signal : {SIGPIPE, SIGXFSZ}) ::sigaction(signal, &drop, nullptr);
}

}  // namespace quistrel
