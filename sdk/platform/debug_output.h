#pragma once
// The process's debugger output: on Linux, standard error. One write per
// message, so messages of several threads never interleave within a line.
#include <string_view>

namespace telvoran::platform {

void writeDebugOutput(std::string_view message);

// Tests capture what would reach the debugger output. A null sink restores
// standard error.
using DebugOutputSink = void (*)(std::string_view message);
void setDebugOutputSink(DebugOutputSink sink);

} // namespace telvoran::platform
