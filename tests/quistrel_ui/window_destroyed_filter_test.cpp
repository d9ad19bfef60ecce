#include <array>
#include <cstdint>
#include <cstring>

#include <QByteArray>
#include <gtest/gtest.h>

#include "ui/window_destroyed_filter.h"

namespace quistrel::ui::testing {
namespace {

// An X event as the X connection hands it over: 32 bytes, the code first,
// for DestroyNotify the destroyed window at byte 8.
std::array<std::uint8_t, 32> x_event(std::uint8_t code, std::uint32_t window) {
    std::array<std::uint8_t, 32> event{};
    event[0] = code;
    std::memcpy(event.data() + 8, &window, sizeof(window));
    return event;
}

TEST(WindowDestroyedFilter, NoticesOnlyTheDestructionOfItsOwnWindow) {
    constexpr std::uint32_t ours = 0x2400007;
    struct Case {
        const char* what;
        QByteArray type;
        std::array<std::uint8_t, 32> event;
        bool noticed;
    };
    const Case cases[] = {
        {"ours destroyed", "xcb_generic_event_t", x_event(17, ours), true},
        {"ours destroyed, sent by a program", "xcb_generic_event_t", x_event(17 | 0x80, ours), true},
        {"another window destroyed", "xcb_generic_event_t", x_event(17, ours + 1), false},
        {"ours unmapped", "xcb_generic_event_t", x_event(18, ours), false},
        {"another window system", "windows_generic_MSG", x_event(17, ours), false},
    };
    for (auto row : cases) {
        SCOPED_TRACE(row.what);
        int noticed = 0;
        WindowDestroyedFilter filter(ours, [&noticed] { ++noticed; });
        EXPECT_FALSE(filter.nativeEventFilter(row.type, row.event.data(), nullptr)) << "Qt handles the event too";
        EXPECT_EQ(noticed, row.noticed ? 1 : 0);
    }
}

}  // namespace
}  // namespace quistrel::ui::testing
