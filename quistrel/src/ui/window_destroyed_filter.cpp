#include "ui/window_destroyed_filter.h"

#include <cstring>

#include <QByteArray>

namespace quistrel::ui {
namespace {

// The X protocol's DestroyNotify event: its code in the first byte (the top
// bit marks a sent event), the destroyed window at byte 8.
constexpr std::uint8_t kDestroyNotify = 17;
constexpr std::size_t kDestroyedWindowOffset = 8;

}  // namespace

WindowDestroyedFilter::WindowDestroyedFilter(std::uint32_t window_id, std::function<void()> on_destroyed)
    : window_id_(window_id), on_destroyed_(std::move(on_destroyed)) {}

bool WindowDestroyedFilter::nativeEventFilter(const QByteArray& event_type, void* message, qintptr*) {
    if (event_type != "xcb_generic_event_t" || message == nullptr) return false;
    const auto* event = static_cast<const std::uint8_t*>(message);
    if ((event[0] & 0x7F) != kDestroyNotify) return false;
    std::uint32_t window = 0;
    std::memcpy(&window, event + kDestroyedWindowOffset, sizeof(window));
    if (window == window_id_) on_destroyed_();
    return false;
}

}  // namespace quistrel::ui
