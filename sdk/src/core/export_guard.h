#pragma once
// No exception leaves a plain exported function: each body runs inside this
// wrapper, which turns any exception into the export's failure value. The
// wrapper also lets one caller at a time through the exports: each body runs
// under the core object's API mutex. It is recursive, so a callback that
// calls back into the library on the same thread still gets in. The records
// a body hands to the caller's callbacks go out once the body is done.
#include <mutex>
#include <type_traits>
#include <utility>

#include "core/boundary_heap.h"
#include "core/records_after_call.h"

namespace telvoran {

// The process-wide core object's API mutex. The library's own threads (the
// update and the light threads) never take it.
std::recursive_mutex& apiMutex();

// One caller at a time. The class interface's calls use it as it is: their
// contract lets exceptions out to the caller, who catches them by type.
template <typename Body>
auto lockedCall(Body&& body) {
    const std::lock_guard lock(apiMutex());
    RecordsAfterCall records;
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<Body>>) {
            std::forward<Body>(body)();
            records.deliver();
        } else {
            auto result = std::forward<Body>(body)();
            records.deliver();
            return result;
        }
    } catch (...) {
        // What the body said before it failed still reaches the caller.
        try {
            records.deliver();
        } catch (...) {
        }
        throw;
    }
}

template <typename Result, typename Body>
Result guardedExport(Result failure, Body&& body) noexcept {
    try {
        return lockedCall(std::forward<Body>(body));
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
