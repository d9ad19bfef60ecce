#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace capture_card {

// A mutex that turns broken when a holder leaves by an exception: the work
// with the selected card stopped half-way, so later holders are refused.
class SelectionLock {
public:
    enum class Outcome : std::uint8_t { Acquired, Busy, Broken };

    class Guard {
    public:
        explicit Guard(SelectionLock& lock) : lock_(&lock), exceptions_at_start_(std::uncaught_exceptions()) {}
        Guard(Guard&& other) noexcept
            : lock_(std::exchange(other.lock_, nullptr)), exceptions_at_start_(other.exceptions_at_start_) {}
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        Guard& operator=(Guard&&) = delete;
        ~Guard() {
            if (lock_ == nullptr) return;
            if (std::uncaught_exceptions() > exceptions_at_start_) lock_->broken_ = true;
            lock_->mutex_.unlock();
        }

    private:
        SelectionLock* lock_;
        int exceptions_at_start_;
    };

    struct Attempt {
        Outcome outcome;
        std::optional<Guard> guard;
    };

    Attempt try_lock() {
        if (!mutex_.try_lock()) return {Outcome::Busy, std::nullopt};
        return checked();
    }

    Attempt lock() {
        mutex_.lock();
        return checked();
    }

private:
    Attempt checked() {
        Guard guard(*this);
        if (broken_) return {Outcome::Broken, std::nullopt};
        return {Outcome::Acquired, std::move(guard)};
    }

    std::mutex mutex_;
    std::atomic<bool> broken_{false};
};

}  // namespace capture_card
