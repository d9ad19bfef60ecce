#pragma once

#include <cstdint>
#include <functional>

#include <QAbstractNativeEventFilter>

namespace quistrel::ui {

// Notices when another program destroys the window on an X server (not a
// close: no close event comes), so that the program does not run on with no
// window and no way to end it. Other window systems do not let that happen.
class WindowDestroyedFilter final : public QAbstractNativeEventFilter {
public:
    WindowDestroyedFilter(std::uint32_t window_id, std::function<void()> on_destroyed);

    bool nativeEventFilter(const QByteArray& event_type, void* message, qintptr* result) override;

private:
    std::uint32_t window_id_;
    std::function<void()> on_destroyed_;
};

}  // namespace quistrel::ui
