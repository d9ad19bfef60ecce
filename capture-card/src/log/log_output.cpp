/*
 * Installs the process's single log output; an atomic flag lets only the first call act.
 */
#include "log/log_output.h"

#include <atomic>

namespace capture_card::logging {

std::optional<std::string> install_log_output(spdlog::sink_ptr sink, Level level) {
    static std::atomic<bool> installed{false};
    if (installed.exchange(true)) return std::string("a log output is already installed");
    // The level is set before the sink is added, so the sink never receives less severe records.
    set_level(level);
    add_sink(std::move(sink));
    return std::nullopt;
}

}  // namespace capture_card::logging
