/*
 * Tests of the background update worker, driven through WorkerTest: SimulatedCards attaches cards
 * and injects faults, start_background_thread runs the worker on the cards' setup or an edited
 * one, and RecordedCommands keeps the text of each command sent to the window, which a test waits
 * on by count or by predicate. ui_messages then checks the "quistrel::ui" log at one level. Tests
 * that need another card count or settings file build their own cards, window and BackgroundThread
 * inside a loop, so each row starts fresh. Requests come through background().request_update(), or
 * through a request channel whose sender exists before the thread.
 */
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "worker_fixture.h"

namespace quistrel::ui::testing {
namespace {

using capture_card::logging::Level;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// Short names for the two card models; both are run through the shipped-version check.
constexpr auto TARN = CaptureCardModel::TARN;
constexpr auto PELL = CaptureCardModel::PELL;

// The exact text recorded for the shipped-version command of a model, built around whatever
// shipped_version returns.
std::string version_command(CaptureCardModel model) {
    return "firmware_updater_version: FirmwareVersion { version: \"" + shipped_version(model) + "\" }";
}

// The card-state text for exactly one connected card that reports `version`.
std::string connected_command(const std::string& version) {
    return "capture_card_state: Connected(FirmwareVersion { version: \"" + version + "\" })";
}

// Keeps only the progress commands, in the order sent, so the whole sequence can be compared
// without the other commands between them.
std::vector<std::string> progress_commands(const std::vector<std::string>& commands) {
    std::vector<std::string> progress;
    for (const auto& command : commands) {
        if (command.starts_with("firmware_update_progress")) progress.push_back(command);
    }
    return progress;
}

// A request counts as answered once a completion or an error was sent, so one wait serves both
// outcomes.
bool answered(const std::vector<std::string>& commands) {
    return std::any_of(commands.begin(), commands.end(), [](const std::string& command) {
        return command.starts_with("firmware_update_complete") || command.starts_with("firmware_update_error");
    });
}

class BackgroundUpdateThreadTest : public WorkerTest {
protected:
    // Starts with one card that needs the update and waits for its report.
    void start_with_one_card() {
        cards.attach(TARN);
        start_background_thread();
        // Two commands are the shipped version and the card state, so a request made next cannot
        // be queued ahead of the start-up's report.
        window.wait_for_count(2);
    }
};

TEST_F(BackgroundUpdateThreadTest, WithoutSettingsFileReportsItMissingWithoutStartingTheSdk) {
    // The fixture's program folder holds a settings file; removing it is what makes this start
    // fail.
    std::filesystem::remove(cards.program_folder() / "setting.cfg");
    cards.attach(TARN);
    start_background_thread();
    EXPECT_THAT(window.wait_for_count(1), ElementsAre("capture_card_sdk_error: ConfigFileIsMissing"));

    // A request that came before the error reached the window still gets an answer.
    background().request_update();
    EXPECT_THAT(window.wait_for_count(2), ElementsAre("capture_card_sdk_error: ConfigFileIsMissing",
                                                      "firmware_update_error: ConfigFileIsMissing"));
    // No SDK call at all: the missing file is found before the SDK is started.
    EXPECT_THAT(cards.sdk_calls(), IsEmpty());
    // The log line carries the full path that was looked for, so a user can see where the file was
    // expected.
    EXPECT_THAT(ui_messages(Level::Error),
                Contains("setting.cfg file not found: \"" + (cards.program_folder() / "setting.cfg").string() +
                         "\": No such file or directory"));
}

TEST_F(BackgroundUpdateThreadTest, AnUnknownProgramFolderCountsAsAMissingSettingsFile) {
    auto setup = cards.setup();
    // With no program folder there is no path to check, and the outcome matches a missing file:
    // the same error and no SDK call.
    setup.program_folder.reset();
    start_background_thread(setup);
    EXPECT_THAT(window.wait_for_count(1), ElementsAre("capture_card_sdk_error: ConfigFileIsMissing"));
    EXPECT_THAT(cards.sdk_calls(), IsEmpty());
}

// A settings file the library cannot read would leave it without its
// settings and the window saying there is no card: the configuration message
// comes instead, the log saying why, and the SDK is never started.
TEST_F(BackgroundUpdateThreadTest, ASettingsFileTheLibraryCannotReadIsReportedMissing) {
    namespace fs = std::filesystem;
    // what names the row in the trace, make puts the unreadable thing at the settings path, and
    // why is the reason the log line must give.
    struct Row {
        const char* what;
        void (*make)(const fs::path& settings);
        const char* why;
    };
    const std::vector<Row> rows = {
        {"a folder", [](const fs::path& settings) { fs::create_directory(settings); }, "a folder"},
        {"a FIFO", [](const fs::path& settings) { ASSERT_EQ(::mkfifo(settings.c_str(), 0644), 0); },
         "not a regular file"},
        {"a link to a device", [](const fs::path& settings) { fs::create_symlink("/dev/zero", settings); },
         "not a regular file"},
        {"a file over the library's limit",
         [](const fs::path& settings) {
             // Creates the file empty, then grows it to (1 << 20) + 1 = 1048577 bytes, one byte
             // past the 1048576 the log names.
             std::ofstream{settings};
             fs::resize_file(settings, (std::uintmax_t{1} << 20) + 1);
         },
         "larger than 1048576 bytes"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Fresh cards and window per row, so one row's commands and SDK calls cannot show up in
        // the next.
        SimulatedCards fresh;
        RecordedCommands fresh_window;
        const auto settings = fresh.program_folder() / "setting.cfg";
        // The fresh folder comes with a settings file; it must go before make can put something
        // else at that path.
        fs::remove(settings);
        row.make(settings);
        fresh.attach(TARN);
        BackgroundThread thread(fresh_window.sink(), fresh.setup());
        EXPECT_THAT(fresh_window.wait_for_count(1), ElementsAre("capture_card_sdk_error: ConfigFileIsMissing"));
        // Stopped before the SDK calls are read, so the empty check covers everything the thread
        // did.
        ASSERT_TRUE(thread.stop());
        EXPECT_THAT(fresh.sdk_calls(), IsEmpty());
        // The log capture is the fixture's and spans every row, hence Contains rather than an
        // exact list.
        EXPECT_THAT(ui_messages(Level::Error),
                    Contains("setting.cfg file not found: \"" + settings.string() + "\": " + row.why));
    }
}

// The check looks beside the program, the SDK in the working directory: from
// elsewhere the SDK reads that folder's settings and finds no image there.
TEST_F(BackgroundUpdateThreadTest, StartedFromAnotherFolderTheSdkUsesTheWorkingDirectory) {
    const auto elsewhere = cards.other_folder("elsewhere");
    auto setup = cards.setup();
    // Only the working directory moves; the program folder stays the fixture's, where setting.cfg
    // is present.
    setup.working_directory = elsewhere;
    cards.attach(TARN);
    start_background_thread(setup);
    window.wait_for_count(2);
    // The SDK was given the settings path in the working directory, not the one beside the
    // program.
    EXPECT_EQ(cards.sdk_settings_path(), (elsewhere / "setting.cfg").string());
    // One line shows the wrong start.
    EXPECT_THAT(ui_messages(Level::Info), Contains("SDK folder \"" + elsewhere.string() + "\": no setting.cfg there"));

    background().request_update();
    // With no image in that folder, the update fails at setting the firmware path.
    EXPECT_THAT(window.wait_until(answered), Contains("firmware_update_error: SetFirmwarePath"));
}

TEST_F(BackgroundUpdateThreadTest, OneCardSendsTheShippedVersionBeforeTheCardState) {
    for (const auto model : {TARN, PELL}) {
        SCOPED_TRACE(capture_card::model_name(model));
        SimulatedCards fresh;
        RecordedCommands fresh_window;
        fresh.attach(model);
        BackgroundThread thread(fresh_window.sink(), fresh.setup());
        // Version first, then the state; the card reports a version below the shipped one, so it
        // is one that needs the update.
        EXPECT_THAT(fresh_window.wait_for_count(2),
                    ElementsAre(version_command(model), connected_command(version_below_shipped(model))));
    }
    // Twice because each model's fresh thread logs its start into the same shared capture.
    EXPECT_THAT(ui_messages(Level::Info), Contains("Capture card SDK initialized").Times(2));
}

TEST_F(BackgroundUpdateThreadTest, TwoCardsOrNoneSendOnlyTheCardState) {
    struct Case {
        int cards;
        const char* command;
        const char* log_line;
    };
    for (const auto& [count, command, log_line] :
         {Case{2, "capture_card_state: MoreThanOneConnected", "More than one capture card found"},
          Case{0, "capture_card_state: NoDeviceFound", "No capture card found"}}) {
        SCOPED_TRACE(count);
        SimulatedCards fresh;
        RecordedCommands fresh_window;
        // Attaches `count` cards of the same model: two for the MoreThanOneConnected case, none
        // for NoDeviceFound.
        for (int card = 0; card < count; ++card) fresh.attach(TARN);
        BackgroundThread thread(fresh_window.sink(), fresh.setup());
        // Stopped first, so all() is complete: without exactly one card only the state is sent,
        // with no version command.
        ASSERT_TRUE(thread.stop());
        EXPECT_THAT(fresh_window.all(), ElementsAre(command));
        EXPECT_THAT(ui_messages(Level::Info), Contains(log_line));
    }
}

// With two cards, or none, nothing is written, even for a click that was
// queued before the scan's result: the request is answered at once with what
// the start-up found. The program's path that -f takes is the same.
TEST_F(BackgroundUpdateThreadTest, WithoutExactlyOneCardARequestWritesNothing) {
    struct Case {
        int cards;
        const char* command;
    };
    for (const auto& [count, command] : {Case{2, "capture_card_state: MoreThanOneConnected"},
                                         Case{0, "capture_card_state: NoDeviceFound"}}) {
        SCOPED_TRACE(count);
        SimulatedCards fresh;
        RecordedCommands fresh_window;
        for (int card = 0; card < count; ++card) fresh.attach(TARN);
        // The channel is made by the test so a request can be sent before the thread exists, as a
        // click queued before the scan's result.
        auto [sender, receiver] = make_update_request_channel();
        ASSERT_TRUE(sender.send(UpdateRequest{}));
        BackgroundThread thread(std::move(receiver), fresh_window.sink(), fresh.setup());
        // The state twice: once from the start-up and once as the answer to the early request.
        EXPECT_THAT(fresh_window.wait_for_count(2), ElementsAre(command, command));
        const auto calls_after_the_scan = fresh.sdk_calls();
        ASSERT_TRUE(sender.send(UpdateRequest{}));
        EXPECT_THAT(fresh_window.wait_for_count(3), ElementsAre(command, command, command));
        // The later request makes no SDK call; it is answered from what the start-up found.
        EXPECT_EQ(fresh.sdk_calls(), calls_after_the_scan);
        EXPECT_THAT(calls_after_the_scan, Not(Contains(StartsWith("start_mcu_firmware_update"))));
        EXPECT_THAT(calls_after_the_scan, Not(Contains(StartsWith("set_mcu_firmware_file"))));
        EXPECT_THAT(ui_messages(Level::Info), Contains(StartsWith("Update request not served: the start-up found ")));
        { auto gone = std::move(sender); }
        ASSERT_TRUE(thread.stop());
    }
}

TEST_F(BackgroundUpdateThreadTest, AFailedStartIsReportedAndAnswersEveryRequest) {
    cards.attach(TARN);
    // The SDK start fails, so the error names Initialize, and each request after it is answered
    // with that same cause.
    cards.fail_sdk_start();
    start_background_thread();
    EXPECT_THAT(window.wait_for_count(1), ElementsAre("capture_card_sdk_error: Initialize"));
    background().request_update();
    EXPECT_THAT(window.wait_for_count(2),
                ElementsAre("capture_card_sdk_error: Initialize", "firmware_update_error: Initialize"));
    EXPECT_THAT(ui_messages(Level::Info), Contains("Firmware update error: Initialize"));
}

TEST_F(BackgroundUpdateThreadTest, AFailedScanIsReported) {
    cards.attach(TARN);
    // The scan fails after a successful SDK start; its error names ScanDeviceList.
    cards.fail_scan();
    start_background_thread();
    EXPECT_THAT(window.wait_for_count(1), ElementsAre("capture_card_sdk_error: ScanDeviceList"));
}

TEST_F(BackgroundUpdateThreadTest, AnUpdateForwardsItsProgressAndEndsComplete) {
    start_with_one_card();
    background().request_update();
    // Waits for the answer and all ten progress values, since progress goes through its own thread
    // and may be recorded after the completion.
    const auto commands = window.wait_until([](const auto& sent) {
        return answered(sent) && progress_commands(sent).size() == 10;
    });
    EXPECT_THAT(commands, Contains("firmware_update_complete: true"));
    // The ten values as the simulated update reports them, 50.0 among them twice; they reach the
    // window unchanged.
    EXPECT_THAT(progress_commands(commands),
                ElementsAre("firmware_update_progress: 0.0", "firmware_update_progress: 6.25",
                            "firmware_update_progress: 20.0", "firmware_update_progress: 37.5",
                            "firmware_update_progress: 50.0", "firmware_update_progress: 50.0",
                            "firmware_update_progress: 56.25", "firmware_update_progress: 70.0",
                            "firmware_update_progress: 87.5", "firmware_update_progress: 100.0"));
    EXPECT_THAT(ui_messages(Level::Info), Contains("Starting progress update thread"));
    EXPECT_THAT(ui_messages(Level::Info), Contains("Firmware update success: true"));
}

TEST_F(BackgroundUpdateThreadTest, AnUpdateThatReportsAnErrorIsSentAsAnUpdateError) {
    start_with_one_card();
    // The fault is set after the start-up, so the scan still finds the card and only the update
    // itself reports the error.
    cards.fail_update();
    background().request_update();
    EXPECT_THAT(window.wait_until(answered), Contains("firmware_update_error: UpdateFirmware"));
    EXPECT_THAT(ui_messages(Level::Info), Contains("Firmware update error: UpdateFirmware"));
}

TEST_F(BackgroundUpdateThreadTest, AnUpdateThatFindsNoCardCompletesWithFalse) {
    start_with_one_card();
    // The start-up found one card but the update finds none; this is answered as a completion with
    // false, not as an error.
    cards.detach_all();
    background().request_update();
    EXPECT_THAT(window.wait_until(answered), Contains("firmware_update_complete: false"));
    EXPECT_THAT(ui_messages(Level::Info), Contains("Firmware update success: false"));
}

TEST_F(BackgroundUpdateThreadTest, RequestsAreServedOneAfterAnother) {
    start_with_one_card();
    // Holding the first update keeps it running while the second request is queued behind it.
    cards.hold_update();
    background().request_update();
    background().request_update();
    // The first update must be under way before it is released, or both requests could run after
    // the hold is gone.
    window.wait_for("firmware_update_progress");
    cards.release_update();
    const auto commands = window.wait_until([](const auto& sent) {
        return std::count_if(sent.begin(), sent.end(), [](const std::string& command) {
                   return command.starts_with("firmware_update_complete");
               }) == 2;
    });
    // Two successful completions and no error show the second request waited rather than being
    // refused.
    EXPECT_THAT(commands, Contains("firmware_update_complete: true").Times(2));
    EXPECT_THAT(commands, Not(Contains(StartsWith("firmware_update_error"))));
}

TEST_F(BackgroundUpdateThreadTest, EndsOnceTheWindowStateIsGone) {
    start_with_one_card();
    // Stopping must succeed with the window still open and the card present.
    ASSERT_TRUE(stop_background_thread());
    // A normal end, said as one: no line that reads as an error.
    EXPECT_THAT(ui_messages(Level::Info), Contains("No more update requests: the program ends").Times(1));
    EXPECT_THAT(ui_messages(Level::Info), Not(Contains(HasSubstr("error"))));
}

TEST_F(BackgroundUpdateThreadTest, CommandsRefusedByAClosedWindowAreLogged) {
    // The window is closed before the thread starts, so every command it sends is refused.
    window.close();
    cards.attach(TARN);
    start_background_thread();
    ASSERT_TRUE(stop_background_thread());
    EXPECT_THAT(window.all(), IsEmpty());
    // Each refusal is logged in the order sent, version before state, and nothing reaches the
    // window.
    EXPECT_THAT(ui_messages(Level::Error),
                ElementsAre("Failed to submit command firmware_updater_version: WindowGone",
                            "Failed to submit command capture_card_state: WindowGone"));
}

}  // namespace
}  // namespace quistrel::ui::testing
