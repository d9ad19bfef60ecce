#pragma once
// The process's standard output, which the class interface writes a few
// lines to. Through stdio, so that a line comes after what the caller has
// put there, and flushed at once: a pipe nobody reads any more fails the
// library's own write, raising no signal, rather than a later one of the
// caller's.
#include <string_view>

namespace telvoran::platform {

void writeStandardOutput(std::string_view text);

} // namespace telvoran::platform
