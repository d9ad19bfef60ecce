// The value type's error: a formatted text thrown as NumBaseException.
#include <cstdarg>
#include <cstdio>

#include "telvoran/tool_core.h"

namespace VideoConsoleCore {

namespace {
// At most 259 characters and the terminator; a longer text is cut there.
constexpr size_t kMaxErrorText = 260;

std::string formatErrorText(const char* format, va_list arguments) {
    char text[kMaxErrorText] = {};
    if (format != nullptr) {
        std::vsnprintf(text, sizeof text, format, arguments);
    }
    return text;
}
} // namespace

NumBaseException::NumBaseException(const char* message) : m_message(message != nullptr ? message : "") {}

// Defined here, not inline, so the type's identity lives in the library and
// a caller's catch matches what the library throws.
NumBaseException::~NumBaseException() = default;

const char* NumBaseException::what() const noexcept { return m_message.c_str(); }

void NUM_EXCEPT(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const std::string text = formatErrorText(format, arguments);
    va_end(arguments);
    throw NumBaseException(text.c_str());
}

void NUM_ENSURE(bool condition, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const std::string text = formatErrorText(format, arguments);
    va_end(arguments);
    if (!condition) {
        NUM_EXCEPT("%s", text.c_str());
    }
}

} // namespace VideoConsoleCore
