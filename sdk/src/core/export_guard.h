#pragma once
// No exception leaves an exported function: each body runs inside this
// wrapper, which turns any exception into the export's failure value.
#include <utility>

#include "core/boundary_heap.h"

namespace telvoran {

template <typename Result, typename Body>
Result guardedExport(Result failure, Body&& body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        return failure;
    }
}

// A text export: a heap copy of the body's text that is never null, empty
// when the body fails or throws.
template <typename Body>
char* guardedTextExport(Body&& body) noexcept {
    char* text = guardedExport<char*>(nullptr, [&] { return newTextResult(std::forward<Body>(body)()); });
    return text != nullptr ? text : newTextResult("");
}

} // namespace telvoran
