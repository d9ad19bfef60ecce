#include "core/records_after_call.h"

#include <exception>
#include <utility>

namespace telvoran {

namespace {
// The call on this thread that holds its records; none outside an export.
thread_local RecordsAfterCall* t_holder = nullptr;
} // namespace

RecordsAfterCall::RecordsAfterCall() : m_holding(t_holder == nullptr) {
    if (m_holding) {
        t_holder = this;
    }
}

RecordsAfterCall::~RecordsAfterCall() {
    if (m_holding) {
        t_holder = nullptr;
    }
}

void RecordsAfterCall::deliver() {
    if (!m_holding) {
        return;
    }
    // A callback that calls back in holds and delivers that call's records.
    t_holder = nullptr;
    m_holding = false;
    std::exception_ptr first;
    for (auto& delivery : std::exchange(m_held, {})) {
        try {
            delivery();
        } catch (...) {
            if (!first) {
                first = std::current_exception();
            }
        }
    }
    if (first) {
        std::rethrow_exception(first);
    }
}

void RecordsAfterCall::deliverAfterCall(std::function<void()> delivery) {
    if (t_holder == nullptr) {
        delivery();
        return;
    }
    t_holder->m_held.push_back(std::move(delivery));
}

} // namespace telvoran
