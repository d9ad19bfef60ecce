#pragma once

#include <cstddef>

namespace capture_card::logging {

// Writes all `size` bytes to `fd`, continuing after a short write: 0, or
// the error that left them (or their end) unwritten.
int write_whole(int fd, const char* data, std::size_t size);

}  // namespace capture_card::logging
