#pragma once
// Writing a log line whole, and what to say when a log cannot take one: the
// library's log and the updater's files are appended to alike.
#include <cstddef>
#include <filesystem>
#include <string>

namespace safe_append {

// Writes all `size` bytes to `fd`, continuing after a short write: 0, or
// the error that left them (or their end) unwritten.
int write_whole(int fd, const char* data, std::size_t size);

// "<file>: a line could not be written (<the error>); lines are lost from
// now on", for the user, once per file.
std::string lost_lines_text(const std::filesystem::path& file, int error);

}  // namespace safe_append
