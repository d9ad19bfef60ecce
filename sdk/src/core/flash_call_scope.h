#pragma once
// Marks the calling thread as holding a flash window for a scope. A
// callback that the call reports to runs on the same thread and may call
// back in (the exports' lock is recursive); a window it opened would cut
// into the one held, so such calls are refused while the scope lasts.
#include <atomic>
#include <thread>

#include "core/video_console_core.h"

namespace VideoConsoleCore {

static_assert(std::atomic<std::thread::id>::is_always_lock_free);

class FlashCallScope {
public:
    explicit FlashCallScope(VideoConsoleCoreImp& core)
        : m_core(core), m_previous(core.m_flashCallThread.exchange(std::this_thread::get_id())) {}
    ~FlashCallScope() { m_core.m_flashCallThread.store(m_previous); }
    FlashCallScope(const FlashCallScope&) = delete;
    FlashCallScope& operator=(const FlashCallScope&) = delete;

private:
    VideoConsoleCoreImp& m_core;
    const std::thread::id m_previous;
};

} // namespace VideoConsoleCore
