#pragma once
// No exception leaves an exported function: each body runs inside this
// wrapper, which turns any exception into the export's failure value.
#include <utility>

namespace telvoran {

template <typename Result, typename Body>
Result guardedExport(Result failure, Body&& body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        return failure;
    }
}

} // namespace telvoran
