#include "platform/standard_output.h"

#include <cstdio>

#include "platform/write_signal_guard.h"

namespace telvoran::platform {

void writeStandardOutput(std::string_view text) {
    const WriteSignalGuard quiet;
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

} // namespace telvoran::platform
