#include <array>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "log/record_capture.h"
#include "state_fixture.h"
#include "ui/delegate.h"
#include "ui/status_text.h"
#include "ui/update_click.h"

namespace quistrel::ui::testing {
namespace {

using capture_card::CaptureCardSdkError;
using capture_card::HdmiInfoError;
using capture_card::IntErrorKind;
using capture_card::logging::Level;
using capture_card::logging::Record;
using capture_card::logging::RecordCapture;
using constants::CaptureCardState;
using constants::Connected;
using constants::FirmwareVersion;
using constants::MoreThanOneConnected;
using constants::NoDeviceFound;
using constants::ProgressPercentage;
using ErrorKind = CaptureCardSdkError::Kind;

constexpr const char* shipped_version = "0e.07.80.0202ff";

class DelegateTest : public StateTest {
protected:
    bool post(const WindowCommand& command) { return Delegate{}.command(command, state); }

    // The state in a phase as the flow reaches it: only Updating has a
    // request in flight.
    void enter(UpdatePhase phase) {
        state = make_state(channel);
        state.firmware_updater_version = shipped_version;
        state.update_phase = phase;
        state.update_in_flight = phase == UpdatePhase::Updating;
        state.firmware_update_progress = phase == UpdatePhase::Updating ? 0.25 : 0.0;
    }
};

constexpr std::array all_phases{UpdatePhase::Idle, UpdatePhase::Updating, UpdatePhase::Complete,
                                UpdatePhase::Finished};

struct CommandCase {
    const char* label;
    WindowCommand command;
    // The phase after the command, for a start in Idle, Updating, Complete, Finished.
    std::array<UpdatePhase, 4> phase_after;
    std::optional<StatusKind> status_after;
    bool answers_request;  // clears the in-flight flag
};

std::vector<CommandCase> command_cases() {
    using enum UpdatePhase;
    return {
        {"updater version", WindowCommand(FIRMWARE_UPDATER_VERSION, FirmwareVersion{"0d.04.80.0002ff"}),
         {Idle, Updating, Complete, Finished}, std::nullopt, false},
        {"start-up error", WindowCommand(CAPTURE_CARD_SDK_ERROR, ErrorKind::ScanDeviceList),
         {Finished, Finished, Finished, Finished}, std::nullopt, false},
        {"update error", WindowCommand(FIRMWARE_UPDATE_ERROR, ErrorKind::UpdateFirmware),
         {Finished, Finished, Finished, Finished}, std::nullopt, true},
        {"card up to date", WindowCommand(CAPTURE_CARD_STATE, Connected{{shipped_version}}),
         {Finished, Finished, Finished, Finished}, StatusKind::UpToDate, false},
        {"card behind", WindowCommand(CAPTURE_CARD_STATE, Connected{{"0e.06.80.0202ff"}}),
         {Idle, Updating, Complete, Finished}, std::nullopt, false},
        // Without exactly one card nothing is updated: a click queued before
        // the scan's result ends with the scan's message and Exit working.
        {"two cards", WindowCommand(CAPTURE_CARD_STATE, MoreThanOneConnected{}),
         {Idle, Finished, Complete, Finished}, StatusKind::MultipleCards, true},
        {"no card", WindowCommand(CAPTURE_CARD_STATE, NoDeviceFound{}),
         {Idle, Finished, Complete, Finished}, StatusKind::NoCard, true},
        {"update succeeded", WindowCommand(FIRMWARE_UPDATE_COMPLETE, true),
         {Complete, Complete, Complete, Complete}, std::nullopt, true},
        {"update failed", WindowCommand(FIRMWARE_UPDATE_COMPLETE, false),
         {Complete, Complete, Complete, Complete}, StatusKind::UpdateFailed, true},
        // Progress counts only while a request is in flight: a late value
        // never brings a finished update back.
        {"progress", WindowCommand(FIRMWARE_UPDATE_PROGRESS, ProgressPercentage{50.0F}),
         {Idle, Updating, Complete, Finished}, std::nullopt, false},
    };
}

TEST_F(DelegateTest, EveryCommandInEveryPhase) {
    for (const auto& row : command_cases()) {
        for (std::size_t index = 0; index < all_phases.size(); ++index) {
            const UpdatePhase start = all_phases[index];
            SCOPED_TRACE(::testing::Message() << row.label << " from phase " << static_cast<int>(start));
            enter(start);
            const bool was_in_flight = state.update_in_flight;

            EXPECT_TRUE(post(row.command));

            EXPECT_EQ(state.update_phase, row.phase_after[index]);
            EXPECT_EQ(state.status_kind, row.status_after);
            EXPECT_EQ(state.update_in_flight, was_in_flight && !row.answers_request);
        }
    }
}

TEST_F(DelegateTest, CommandsSetTheirFields) {
    post(WindowCommand(FIRMWARE_UPDATER_VERSION, FirmwareVersion{"0d.04.80.0002ff"}));
    EXPECT_EQ(state.firmware_updater_version, "0d.04.80.0002ff");

    post(WindowCommand(CAPTURE_CARD_STATE, Connected{{"0d.04.80.0001ff"}}));
    EXPECT_EQ(state.capture_card_state, CaptureCardState(Connected{{"0d.04.80.0001ff"}}));

    post(WindowCommand(CAPTURE_CARD_SDK_ERROR, HdmiInfoError::parse_int(IntErrorKind::InvalidDigit)));
    EXPECT_EQ(state.sdk_error, CaptureCardSdkError(HdmiInfoError::parse_int(IntErrorKind::InvalidDigit)));

    post(WindowCommand(FIRMWARE_UPDATE_ERROR, ErrorKind::WrongUsbType));
    EXPECT_EQ(state.sdk_error, CaptureCardSdkError(ErrorKind::WrongUsbType));
}

TEST_F(DelegateTest, ProgressIsTheWholeUpdatesFraction) {
    on_update_clicked(state);
    for (const float percent : {0.0F, 37.5F, 50.0F, 100.0F}) {
        post(WindowCommand(FIRMWARE_UPDATE_PROGRESS, ProgressPercentage{percent}));
        EXPECT_EQ(state.firmware_update_progress, static_cast<double>(percent) / 100.0);
    }
    post(WindowCommand(FIRMWARE_UPDATE_PROGRESS, ProgressPercentage{37.5F}));
    EXPECT_EQ(state.firmware_update_progress, 0.375);
}

TEST_F(DelegateTest, UpToDateNeedsTheExactVersionAndNoForce) {
    struct Case {
        const char* card_version;
        bool force;
        bool up_to_date;
    };
    for (const Case& row : {Case{shipped_version, false, true}, Case{"0E.07.80.0202FF", false, false},
                            Case{"0e.07.80.0202f", false, false}, Case{shipped_version, true, false}}) {
        SCOPED_TRACE(::testing::Message() << row.card_version << " force " << row.force);
        AppState fresh = make_state(channel, row.force);
        fresh.firmware_updater_version = shipped_version;
        const AppState before = fresh;

        Delegate{}.command(WindowCommand(CAPTURE_CARD_STATE, Connected{{row.card_version}}), fresh);

        EXPECT_EQ(fresh.capture_card_state, CaptureCardState(Connected{{row.card_version}}));
        if (row.up_to_date) {
            EXPECT_EQ(fresh.update_phase, UpdatePhase::Finished);
            EXPECT_EQ(status_text(fresh), "The Orvalt capture card firmware is up to date.");
        } else {
            fresh.capture_card_state.reset();
            EXPECT_TRUE(fresh.same(before)) << "only the card state may change";
        }
    }
}

TEST_F(DelegateTest, SucceededUpdateShowsTheSuccessMessageAndFailedOneTheError) {
    on_update_clicked(state);
    post(WindowCommand(FIRMWARE_UPDATE_COMPLETE, true));
    EXPECT_EQ(status_text(state), std::string(update_success_message));

    state = make_state(channel);
    post(WindowCommand(FIRMWARE_UPDATE_COMPLETE, false));
    EXPECT_EQ(status_text(state), "Error: Unable to update firmware.");
}

TEST_F(DelegateTest, UpdateErrorWithoutTextLeavesTheStatusEmpty) {
    on_update_clicked(state);
    post(WindowCommand(FIRMWARE_UPDATE_ERROR, ErrorKind::JoinFirmwareUpdateThread));
    EXPECT_EQ(state.update_phase, UpdatePhase::Finished);
    EXPECT_EQ(status_text(state), std::nullopt);
    EXPECT_TRUE(state.closing_allowed());
}

// The progress thread and the background thread post independently, so a
// progress value may arrive after the update's answer.
TEST_F(DelegateTest, LateProgressDoesNotReopenAnEndedUpdate) {
    for (const WindowCommand& answer : {WindowCommand(FIRMWARE_UPDATE_COMPLETE, true),
                                        WindowCommand(FIRMWARE_UPDATE_ERROR, ErrorKind::UpdateFirmware)}) {
        SCOPED_TRACE(answer.id());
        state = make_state(channel);
        on_update_clicked(state);
        post(WindowCommand(FIRMWARE_UPDATE_PROGRESS, ProgressPercentage{99.5F}));
        post(answer);
        const AppState ended = state;

        post(WindowCommand(FIRMWARE_UPDATE_PROGRESS, ProgressPercentage{100.0F}));

        EXPECT_NE(state.update_phase, UpdatePhase::Updating);
        EXPECT_TRUE(state.same(ended));
        EXPECT_TRUE(state.closing_allowed());
    }
}

// An Update click during the start-up scan queues a request that the
// background thread serves after reporting the scan; the update then runs
// although a start-up message already ended the flow.
TEST_F(DelegateTest, RequestOutstandingPastAStartUpMessageStillShowsItsUpdate) {
    on_update_clicked(state);
    post(WindowCommand(CAPTURE_CARD_SDK_ERROR, ErrorKind::ScanDeviceList));
    EXPECT_EQ(state.update_phase, UpdatePhase::Finished);
    EXPECT_FALSE(state.closing_allowed());

    post(WindowCommand(FIRMWARE_UPDATE_PROGRESS, ProgressPercentage{10.0F}));
    EXPECT_EQ(state.update_phase, UpdatePhase::Updating);
    EXPECT_FALSE(state.closing_allowed());

    post(WindowCommand(FIRMWARE_UPDATE_COMPLETE, true));
    EXPECT_EQ(state.update_phase, UpdatePhase::Complete);
    EXPECT_TRUE(state.closing_allowed());
}

// A click during the start-up scan is answered after the scan's message:
// the update's own outcome is what the window ends on.
TEST_F(DelegateTest, AnUpdatesOutcomeReplacesWhatTheScanShowed) {
    const std::string unable = "Error: Unable to update firmware.";
    const std::string failed = "Error: The firmware update failed. Please try again or contact Customer Support.";
    struct Answer {
        WindowCommand command;
        std::string text;
    };
    const std::vector<Answer> answers = {{WindowCommand(FIRMWARE_UPDATE_COMPLETE, true),
                                          std::string(update_success_message)},
                                         {WindowCommand(FIRMWARE_UPDATE_COMPLETE, false), unable},
                                         {WindowCommand(FIRMWARE_UPDATE_ERROR, ErrorKind::UpdateFirmware), failed}};
    const std::vector<WindowCommand> scans = {
        WindowCommand(CAPTURE_CARD_STATE, Connected{{shipped_version}}),
        WindowCommand(CAPTURE_CARD_STATE, MoreThanOneConnected{}),
        WindowCommand(CAPTURE_CARD_STATE, NoDeviceFound{}),
        WindowCommand(CAPTURE_CARD_SDK_ERROR, ErrorKind::ScanDeviceList)};
    for (const auto& scan : scans) {
        for (const auto& answer : answers) {
            SCOPED_TRACE(scan.id() + " then " + answer.command.id() + " " + answer.text);
            enter(UpdatePhase::Idle);
            on_update_clicked(state);
            post(scan);
            post(WindowCommand(FIRMWARE_UPDATE_PROGRESS, ProgressPercentage{60.0F}));
            post(answer.command);
            EXPECT_EQ(status_text(state), answer.text);
            EXPECT_TRUE(state.closing_allowed());
        }
    }
}

TEST_F(DelegateTest, OtherCommandsAreLeftToTheToolkit) {
    RecordCapture capture;
    const AppState before = state;
    for (const WindowCommand& command :
         {WindowCommand(std::string("close-window")), WindowCommand(std::string("firmware_update_progress")),
          WindowCommand(std::string("FIRMWARE_UPDATE_PROGRESS"))}) {
        SCOPED_TRACE(command.id());
        EXPECT_FALSE(post(command));
    }
    EXPECT_TRUE(state.same(before));
    EXPECT_TRUE(capture.records().empty());
}

TEST_F(DelegateTest, EachCommandIsLoggedWithItsPayload) {
    struct Case {
        WindowCommand command;
        Level level;
        const char* message;
    };
    const std::vector<Case> cases = {
        {WindowCommand(FIRMWARE_UPDATER_VERSION, FirmwareVersion{"0d.04.80.0002ff"}), Level::Info,
         R"(FIRMWARE_UPDATER_VERSION: FirmwareVersion { version: "0d.04.80.0002ff" })"},
        {WindowCommand(CAPTURE_CARD_SDK_ERROR, ErrorKind::ConfigFileIsMissing), Level::Error,
         "CAPTURE_CARD_SDK_ERROR: ConfigFileIsMissing"},
        {WindowCommand(FIRMWARE_UPDATE_ERROR, HdmiInfoError::parse_int(IntErrorKind::InvalidDigit)), Level::Error,
         "FIRMWARE_UPDATE_ERROR: ParseHdmiInfo(ParseInt(InvalidDigit))"},
        {WindowCommand(CAPTURE_CARD_STATE, Connected{{"0e.07.80.0202ff"}}), Level::Info,
         R"(CAPTURE_CARD_STATE: Connected(FirmwareVersion { version: "0e.07.80.0202ff" }))"},
        {WindowCommand(CAPTURE_CARD_STATE, MoreThanOneConnected{}), Level::Info,
         "CAPTURE_CARD_STATE: MoreThanOneConnected"},
        {WindowCommand(CAPTURE_CARD_STATE, NoDeviceFound{}), Level::Info, "CAPTURE_CARD_STATE: NoDeviceFound"},
        {WindowCommand(FIRMWARE_UPDATE_COMPLETE, false), Level::Info, "FIRMWARE_UPDATE_COMPLETE: false"},
        {WindowCommand(FIRMWARE_UPDATE_PROGRESS, ProgressPercentage{37.5F}), Level::Info,
         "FIRMWARE_UPDATE_PROGRESS: 37.5"},
        // A card's text is escaped, so it cannot end the line early.
        {WindowCommand(CAPTURE_CARD_STATE, Connected{{"0e\r\n2024 - ERROR x"}}), Level::Info,
         R"(CAPTURE_CARD_STATE: Connected(FirmwareVersion { version: "0e\r\n2024 - ERROR x" }))"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.message);
        RecordCapture capture;
        post(row.command);
        EXPECT_EQ(capture.records(), (std::vector<Record>{{"quistrel::ui", row.level, row.message}}));
    }
}

// Progress arriving while no request is outstanding is still logged, though
// it changes nothing.
TEST_F(DelegateTest, IgnoredProgressIsStillLogged) {
    RecordCapture capture;
    EXPECT_TRUE(post(WindowCommand(FIRMWARE_UPDATE_PROGRESS, ProgressPercentage{1e-5F})));
    EXPECT_EQ(capture.records(),
              (std::vector<Record>{{"quistrel::ui", Level::Info, "FIRMWARE_UPDATE_PROGRESS: 1e-5"}}));
}

}  // namespace
}  // namespace quistrel::ui::testing
