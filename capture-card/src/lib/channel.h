#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "common/expected.h"

namespace capture_card {

// An unbounded channel with any number of sending and receiving ends. Each
// value goes to exactly one receiver. Receiving fails with Disconnected once
// every sending end is gone and nothing is left; sending fails once every
// receiving end is gone.
enum class RecvError : std::uint8_t { Empty, Timeout, Disconnected };

inline std::string_view short_name(RecvError error) {
    switch (error) {
        case RecvError::Empty: return "Empty";
        case RecvError::Timeout: return "Timeout";
        case RecvError::Disconnected: return "Disconnected";
    }
    return "Disconnected";
}

namespace channel_detail {

template <typename T>
struct State {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<T> queue;
    std::size_t senders = 0;
    std::size_t receivers = 0;
};

enum class End { Sending, Receiving };

// Keeps the count of live ends of one kind, so the other side can tell when
// nobody is left.
template <typename T, End kEnd>
class Handle {
public:
    explicit Handle(std::shared_ptr<State<T>> state) : state_(std::move(state)) { attach(); }
    Handle(const Handle& other) : state_(other.state_) { attach(); }
    Handle(Handle&& other) noexcept : state_(std::move(other.state_)) {}
    Handle& operator=(Handle other) noexcept {
        std::swap(state_, other.state_);
        return *this;
    }
    ~Handle() { detach(); }

protected:
    State<T>& state() const { return *state_; }

private:
    std::size_t& count() const { return kEnd == End::Sending ? state_->senders : state_->receivers; }
    void attach() {
        std::lock_guard lock(state_->mutex);
        ++count();
    }
    void detach() {
        if (!state_) return;
        {
            std::lock_guard lock(state_->mutex);
            --count();
        }
        state_->ready.notify_all();
    }

    std::shared_ptr<State<T>> state_;
};

}  // namespace channel_detail

template <typename T>
class Sender : public channel_detail::Handle<T, channel_detail::End::Sending> {
    using Base = channel_detail::Handle<T, channel_detail::End::Sending>;

public:
    using Base::Base;

    // False when no receiving end is left; the value is then dropped.
    bool send(T value) const {
        auto& state = this->state();
        {
            std::lock_guard lock(state.mutex);
            if (state.receivers == 0) return false;
            state.queue.push_back(std::move(value));
        }
        state.ready.notify_one();
        return true;
    }
};

template <typename T>
class Receiver : public channel_detail::Handle<T, channel_detail::End::Receiving> {
    using Base = channel_detail::Handle<T, channel_detail::End::Receiving>;

public:
    using Base::Base;

    // Waits as long as a sending end exists.
    Expected<T, RecvError> recv() const {
        auto& state = this->state();
        std::unique_lock lock(state.mutex);
        state.ready.wait(lock, [&] { return !state.queue.empty() || state.senders == 0; });
        return take(lock);
    }

    Expected<T, RecvError> try_recv() const {
        auto& state = this->state();
        std::unique_lock lock(state.mutex);
        if (state.queue.empty()) return state.senders == 0 ? RecvError::Disconnected : RecvError::Empty;
        return take(lock);
    }

    template <typename Rep, typename Period>
    Expected<T, RecvError> recv_timeout(std::chrono::duration<Rep, Period> timeout) const {
        auto& state = this->state();
        std::unique_lock lock(state.mutex);
        const bool ready =
            state.ready.wait_for(lock, timeout, [&] { return !state.queue.empty() || state.senders == 0; });
        if (!ready) return RecvError::Timeout;
        return take(lock);
    }

private:
    Expected<T, RecvError> take(std::unique_lock<std::mutex>&) const {
        auto& state = this->state();
        if (state.queue.empty()) return RecvError::Disconnected;
        T value = std::move(state.queue.front());
        state.queue.pop_front();
        return value;
    }
};

template <typename T>
struct Channel {
    Sender<T> sender;
    Receiver<T> receiver;
};

template <typename T>
Channel<T> make_channel() {
    auto state = std::make_shared<channel_detail::State<T>>();
    return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace capture_card
