/*
 * Tests of the window's state object, with no library or card behind it; the StateTest fixture
 * supplies `state` and the `channel` an update request travels on. They check the values a new
 * state starts with, and which fields `same()` counts as a change to what the window shows and
 * which it ignores. They also check when closing is allowed and when the window shows the update
 * button. The last two tests click Update, once with the receiving end still open and once with it
 * dropped, and check the phase, the status, the progress and the log that follow.
 */
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "log/record_capture.h"
#include "state_fixture.h"
#include "ui/update_click.h"

namespace quistrel::ui::testing {
namespace {

using capture_card::CaptureCardSdkError;
using capture_card::logging::Level;
using capture_card::logging::RecordCapture;
using constants::Connected;
using constants::NoDeviceFound;

using AppStateTest = StateTest;

// A new state is Idle with no card state, no error, no status and no progress, and can be closed.
TEST_F(AppStateTest, StartsIdleWithNothingKnown) {
    EXPECT_EQ(state.update_phase, UpdatePhase::Idle);
    EXPECT_EQ(state.firmware_updater_version, "");
    EXPECT_FALSE(state.capture_card_state || state.sdk_error || state.status_kind);
    EXPECT_EQ(state.firmware_update_progress, 0.0);
    EXPECT_FALSE(state.force_update);
    EXPECT_TRUE(state.closing_allowed());
}

TEST_F(AppStateTest, SupportLinkText) {
    ASSERT_NE(state.cs_text, nullptr);
    EXPECT_EQ(*state.cs_text, (RichText{{"For assistance, please visit the ", false, std::nullopt},
                                        {"Quenmar Support Center", true, 0x8a00fcffU},
                                        {".", false, std::nullopt}}));
}

// Changes the window shows must make `same` false; the last error, the force switch, the in-flight
// flag and the request sender must not.
TEST_F(AppStateTest, SameComparesWhatTheWindowShows) {
    struct Case {
        const char* label;
        std::function<void(AppState&)> change;
        bool same;
    };
    const std::vector<Case> cases = {
        {"a copy", [](AppState&) {}, true},
        {"card state", [](AppState& s) { s.capture_card_state = NoDeviceFound{}; }, false},
        {"card version in other case",
         [](AppState& s) { s.capture_card_state = Connected{{"0E.07.80.0202FF"}}; }, false},
        {"phase", [](AppState& s) { s.update_phase = UpdatePhase::Finished; }, false},
        {"updater version", [](AppState& s) { s.firmware_updater_version = "0e.07.80.0202fe"; }, false},
        {"progress", [](AppState& s) { s.firmware_update_progress = 0.5; }, false},
        {"progress of the other sign", [](AppState& s) { s.firmware_update_progress = -0.0; }, false},
        {"status", [](AppState& s) { s.status_kind = StatusKind::NoCard; }, false},
        {"equal support link, not shared",
         [](AppState& s) { s.cs_text = std::make_shared<const RichText>(*s.cs_text); }, false},
        {"last error", [](AppState& s) { s.sdk_error = CaptureCardSdkError::Kind::Initialize; }, true},
        {"force switch", [](AppState& s) { s.force_update = true; }, true},
        {"request in flight", [](AppState& s) { s.update_in_flight = true; }, true},
        {"request sender", [](AppState& s) { s.update_request_tx = make_update_request_channel().sender; }, true},
    };
    // A known card and updater version come first, so the replacement and different-case rows have
    // a baseline to differ from.
    state.capture_card_state = Connected{{"0e.07.80.0202ff"}};
    state.firmware_updater_version = "0e.07.80.0202ff";
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        AppState changed = state;
        row.change(changed);
        // Checked in both directions, so `same` must give the same answer whichever side is the
        // changed copy.
        EXPECT_EQ(changed.same(state), row.same);
        EXPECT_EQ(state.same(changed), row.same);
    }
}

TEST_F(AppStateTest, SameProgressIsBitForBit) {
    // With NaN progress, `==` would call a copy different; a bit-for-bit comparison calls it the
    // same.
    state.firmware_update_progress = std::numeric_limits<double>::quiet_NaN();
    const AppState copy = state;
    EXPECT_TRUE(copy.same(state));
}

TEST_F(AppStateTest, ClosingIsRefusedWhileAnUpdateIsRequestedOrRunning) {
    struct Case {
        UpdatePhase phase;
        bool in_flight;
        bool allowed;
    };
    // Closing is refused while the phase is Updating or a request is in flight; Finished and
    // Complete with nothing in flight allow it.
    for (const Case& row : {Case{UpdatePhase::Idle, false, true}, Case{UpdatePhase::Updating, true, false},
                            Case{UpdatePhase::Updating, false, false}, Case{UpdatePhase::Finished, true, false},
                            Case{UpdatePhase::Complete, false, true}, Case{UpdatePhase::Finished, false, true}}) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(row.phase) << " in flight " << row.in_flight);
        state.update_phase = row.phase;
        state.update_in_flight = row.in_flight;
        EXPECT_EQ(state.closing_allowed(), row.allowed);
    }
}

TEST_F(AppStateTest, WindowPredicates) {
    struct Case {
        UpdatePhase phase;
        std::optional<constants::CaptureCardState> card;
        bool updating;
        bool update_button;
    };
    // The button shows only in Idle, with no card state yet or exactly one connected card.
    for (const Case& row : {
             Case{UpdatePhase::Idle, std::nullopt, false, true},
             Case{UpdatePhase::Idle, Connected{{"x"}}, false, true},
             // An update would pick one of two cards the user never chose.
             Case{UpdatePhase::Idle, constants::MoreThanOneConnected{}, false, false},
             Case{UpdatePhase::Idle, NoDeviceFound{}, false, false},
             Case{UpdatePhase::Updating, Connected{{"x"}}, true, false},
             Case{UpdatePhase::Complete, Connected{{"x"}}, false, false},
             Case{UpdatePhase::Finished, std::nullopt, false, false},
         }) {
        SCOPED_TRACE(static_cast<int>(row.phase));
        state.update_phase = row.phase;
        state.capture_card_state = row.card;
        EXPECT_EQ(is_updating(state), row.updating);
        EXPECT_EQ(shows_update_button(state), row.update_button);
    }
}

TEST_F(AppStateTest, UpdateClickSendsOneRequestAndShowsTheBar) {
    state.status_kind = StatusKind::MultipleCards;
    on_update_clicked(state);

    EXPECT_EQ(state.update_phase, UpdatePhase::Updating);
    EXPECT_EQ(state.status_kind, std::nullopt);
    // The bar starts at 0.005 instead of zero.
    EXPECT_EQ(state.firmware_update_progress, 0.005);
    EXPECT_FALSE(state.closing_allowed());
    EXPECT_TRUE(channel.receiver.try_recv().has_value());
    // A second receive finds the channel empty, so the click sent exactly one request.
    EXPECT_EQ(channel.receiver.try_recv().error(), capture_card::RecvError::Empty) << "exactly one request";
}

TEST_F(AppStateTest, UpdateClickWithTheBackgroundThreadGoneEndsAsAFailedUpdate) {
    { const UpdateRequestReceiver gone = std::move(channel.receiver); }
    // Created before the click, so it records the one error the failed send logs.
    RecordCapture capture;

    on_update_clicked(state);

    EXPECT_EQ(state.update_phase, UpdatePhase::Finished);
    EXPECT_EQ(state.status_kind, StatusKind::UpdateFailed);
    EXPECT_TRUE(state.closing_allowed());
    ASSERT_EQ(capture.records().size(), 1U);
    EXPECT_EQ(capture.records()[0].level, Level::Error);
    EXPECT_EQ(capture.records()[0].target, "quistrel::ui");
}

}  // namespace
}  // namespace quistrel::ui::testing
