#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <QDesktopServices>
#include <QKeyEvent>
#include <QObject>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_sdk.h"
#include "ui/status_text.h"
#include "window_fixture.h"

namespace quistrel::ui::testing {
namespace {

using ::testing::Contains;
using ::testing::Not;

constexpr const char* shipped = "0e.07.80.0202ff";
constexpr const char* needs_update = "0e.07.80.0201ff";

TEST_F(WindowTest, UpdateIsOfferedForACardThatIsUpToDateOnlyWhenForced) {
    for (const bool forced : {false, true}) {
        SCOPED_TRACE(forced ? "forced" : "not forced");
        open_window(forced);
        connect_card(shipped, shipped);
        EXPECT_EQ(update_button()->isVisibleTo(&window()), forced);
        EXPECT_EQ(status_label()->isVisibleTo(&window()), !forced);
    }
}

// Exit, the close icon and the window manager alike.
TEST_F(WindowTest, NothingClosesTheWindowWhileAnUpdateRuns) {
    connect_card(shipped, needs_update);
    QTest::mouseClick(update_button(), Qt::LeftButton);
    ASSERT_TRUE(progress_bar()->isVisible());

    QTest::mouseClick(exit_button(), Qt::LeftButton);
    QTest::mouseClick(close_icon(), Qt::LeftButton);
    EXPECT_FALSE(window().close());
    EXPECT_TRUE(window().isVisible());
    EXPECT_FALSE(exit_button()->isEnabled());

    // A progress value that arrives late does not bring the update back.
    post(FIRMWARE_UPDATE_COMPLETE, true);
    post(FIRMWARE_UPDATE_PROGRESS, constants::ProgressPercentage{100.0F});
    EXPECT_FALSE(progress_bar()->isVisible());
    EXPECT_TRUE(exit_button()->isEnabled());
    QTest::mouseClick(close_icon(), Qt::LeftButton);
    EXPECT_FALSE(window().isVisible());
}

TEST_F(WindowTest, ExitClosesTheWindowWhenNoUpdateRuns) {
    post(CAPTURE_CARD_STATE, constants::NoDeviceFound{});
    QTest::mouseClick(exit_button(), Qt::LeftButton);
    EXPECT_FALSE(window().isVisible());
}

// Keys go where the platform sends them: to the widget with the focus, else
// to the active window.
void press(Qt::Key key) { QTest::keyClick(static_cast<QWidget*>(nullptr), key); }

QWidget* focused_button(const QWidget& window) {
    QWidget* focused = window.focusWidget();
    return qobject_cast<QPushButton*>(focused);
}

class KeyboardTest : public WindowTest {
public:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
        connect_card(shipped, needs_update);
    }
};

TEST_F(KeyboardTest, NoButtonHasTheFocusUntilTheFirstTab) {
    EXPECT_EQ(focused_button(window()), nullptr);
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) press(key);
    EXPECT_EQ(window().state().update_phase, UpdatePhase::Idle);

    press(Qt::Key_Tab);
    EXPECT_EQ(focused_button(window()), update_button());
    press(Qt::Key_Tab);
    EXPECT_EQ(focused_button(window()), exit_button());
    press(Qt::Key_Tab);
    EXPECT_EQ(focused_button(window()), update_button());
}

TEST_F(KeyboardTest, SpaceEnterAndReturnPressTheFocusedUpdateButton) {
    struct Row {
        Qt::Key key;
        const char* name;
    };
    for (const Row& row : {Row{Qt::Key_Space, "Space"}, Row{Qt::Key_Return, "Return"}, Row{Qt::Key_Enter, "Enter"}}) {
        SCOPED_TRACE(row.name);
        open_window(false);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
        connect_card(shipped, needs_update);
        press(Qt::Key_Tab);
        press(row.key);
        EXPECT_EQ(window().state().update_phase, UpdatePhase::Updating);
        EXPECT_TRUE(progress_bar()->isVisible());
    }
}

// During an update no key ends the program or starts anything; afterwards
// Escape, or Exit pressed from the keyboard, ends it as a click on Exit does.
TEST_F(KeyboardTest, KeysDuringAndAfterAnUpdate) {
    struct Row {
        std::vector<Qt::Key> keys;
        const char* name;
    };
    for (const Row& ending : {Row{{Qt::Key_Escape}, "Escape"}, Row{{Qt::Key_Tab, Qt::Key_Space}, "Tab, Space"},
                              Row{{Qt::Key_Tab, Qt::Key_Return}, "Tab, Return"}}) {
        SCOPED_TRACE(ending.name);
        open_window(false);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
        connect_card(shipped, needs_update);
        press(Qt::Key_Tab);
        press(Qt::Key_Space);
        ASSERT_EQ(window().state().update_phase, UpdatePhase::Updating);

        for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Tab, Qt::Key_Space, Qt::Key_Return, Qt::Key_Escape}) {
            press(key);
        }
        EXPECT_TRUE(window().isVisible());
        EXPECT_EQ(window().state().update_phase, UpdatePhase::Updating);
        EXPECT_EQ(focused_button(window()), nullptr);

        post(FIRMWARE_UPDATE_COMPLETE, true);
        for (const Qt::Key key : ending.keys) press(key);
        EXPECT_FALSE(window().isVisible());
    }
}

// An Escape the update refused is not kept for later: when the update ends
// while the program's event loop runs, the program goes on showing the
// result until the user acts.
TEST_F(KeyboardTest, EscapeDuringAnUpdateLeavesNothingQueued) {
    press(Qt::Key_Tab);
    press(Qt::Key_Space);
    ASSERT_EQ(window().state().update_phase, UpdatePhase::Updating);
    press(Qt::Key_Escape);
    press(Qt::Key_Escape);

    // The program's own event loop, which only the test's timer should end.
    ASSERT_FALSE(window().event_sink().submit(WindowCommand(FIRMWARE_UPDATE_COMPLETE, true)));
    QTimer end_of_test;
    end_of_test.setSingleShot(true);
    QObject::connect(&end_of_test, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    end_of_test.start(std::chrono::milliseconds(200));
    EXPECT_EQ(QCoreApplication::exec(), 1) << "the program was ended";
    EXPECT_EQ(window().state().update_phase, UpdatePhase::Complete);
    EXPECT_TRUE(window().isVisible());
    EXPECT_TRUE(status_label()->isVisible());

    press(Qt::Key_Escape);
    EXPECT_FALSE(window().isVisible());
}

// Stands in for the desktop's handler of web addresses.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.append(url); }
};

TEST_F(WindowTest, TheSupportLinkOpensTheSupportCentre) {
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    post(CAPTURE_CARD_STATE, constants::NoDeviceFound{});
    QTest::mouseClick(support_link(), Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));

    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened.front(), QUrl(QStringLiteral("https://" QUISTREL_SUPPORT_HOST "/hc")));
}

TEST_F(WindowTest, ALinkNoHandlerTakesIsReportedOnStandardErrorOnly) {
    post(CAPTURE_CARD_STATE, constants::NoDeviceFound{});
    ::testing::internal::CaptureStderr();
    QTest::mouseClick(support_link(), Qt::LeftButton);
    // After whatever the platform itself says about it.
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), ::testing::EndsWith("Failed to open link.\n"));
    EXPECT_TRUE(window().isVisible());
    EXPECT_TRUE(support_link()->isVisible());
}

// Tab reaches the support link wherever it shows, in reading order: on the
// up-to-date screen it is one of only two places the focus can go.
TEST_F(WindowTest, TabReachesTheSupportLinkBeforeTheButtons) {
    struct Row {
        const char* name;
        std::function<void(WindowTest&)> reach;
        std::vector<const char*> tab_order;
    };
    for (const Row& row : {
             Row{"up to date", [](WindowTest& test) { test.connect_card(shipped, shipped); },
                 {"support_link", "exit_button", "support_link"}},
             Row{"two cards",
                 [](WindowTest& test) { test.post(CAPTURE_CARD_STATE, constants::MoreThanOneConnected{}); },
                 {"support_link", "exit_button", "support_link"}},
         }) {
        SCOPED_TRACE(row.name);
        open_window(false);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
        row.reach(*this);
        ASSERT_EQ(window().focusWidget(), &window());
        for (const char* expected : row.tab_order) {
            press(Qt::Key_Tab);
            ASSERT_NE(window().focusWidget(), nullptr);
            EXPECT_EQ(window().focusWidget()->objectName().toStdString(), expected);
        }
    }
}

// The keys that press a button open the focused link, once per press, by the
// path a click takes; Escape still does what Exit does.
TEST_F(WindowTest, SpaceEnterAndReturnOpenTheFocusedSupportLink) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    connect_card(shipped, shipped);
    press(Qt::Key_Tab);
    ASSERT_EQ(window().focusWidget(), support_link());

    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) press(key);
    // Held down, the key repeats; the link is not opened again.
    QKeyEvent repeated(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(support_link(), &repeated);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));

    const QUrl centre(QStringLiteral("https://" QUISTREL_SUPPORT_HOST "/hc"));
    EXPECT_EQ(catcher.opened, QList<QUrl>({centre, centre, centre}));
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(window().focusWidget(), support_link());

    press(Qt::Key_Escape);
    EXPECT_FALSE(window().isVisible());
}

TEST_F(WindowTest, ACardIsUpdatedFromTheClickToTheSuccessMessage) {
    cards.attach(capture_card::CaptureCardModel::TARN);
    // The card holds its result back until the bar has been seen full.
    cards.hold_update();
    start_background_thread();
    ASSERT_TRUE(run_until([&] { return version_label()->text() == shipped; }));
    ASSERT_TRUE(update_button()->isVisible());

    QTest::mouseClick(update_button(), Qt::LeftButton);
    EXPECT_TRUE(progress_bar()->isVisible());
    EXPECT_TRUE(run_until([&] { return progress_bar()->value() == progress_bar()->maximum(); }));
    EXPECT_TRUE(progress_bar()->isVisible());

    cards.release_update();
    const auto success = QString::fromUtf8(update_success_message.data(),
                                           static_cast<qsizetype>(update_success_message.size()));
    ASSERT_TRUE(run_until([&] { return status_label()->isVisible() && status_label()->text() == success; }));
    EXPECT_FALSE(progress_bar()->isVisible());
    EXPECT_FALSE(support_link()->isVisible());
    EXPECT_FALSE(update_button()->isVisible());
    EXPECT_TRUE(exit_button()->isEnabled());
    std::vector<std::string> ui_lines;
    for (const auto& record : log.records_for("quistrel::ui")) ui_lines.push_back(record.message);
    EXPECT_THAT(ui_lines, Contains("FIRMWARE_UPDATE_COMPLETE: true"));
}

// The button shows during the start-up scan; a click then is served after the
// scan has reported the card up to date.
// With two cards nothing is written, even with -f: a click during the scan
// ends on the multiple-cards message with Exit working, and no Update follows.
TEST_F(WindowTest, AClickDuringTheScanOfTwoCardsWritesNothingEvenWhenForced) {
    open_window(true);
    cards.attach(capture_card::CaptureCardModel::TARN);
    cards.attach(capture_card::CaptureCardModel::PELL);
    capture_card::testing::fake_sdk().hold_first_scan = true;
    start_background_thread();
    ASSERT_TRUE(update_button()->isVisible());
    QTest::mouseClick(update_button(), Qt::LeftButton);
    capture_card::testing::fake_sdk().release_scan();

    ASSERT_TRUE(run_until([&] { return window().state().update_phase == UpdatePhase::Finished; }));
    EXPECT_EQ(status_label()->text().toStdString(),
              "Multiple supported Orvalt capture cards are currently connected. Please connect only one and "
              "disconnect the others to continue.");
    EXPECT_FALSE(update_button()->isVisible());
    EXPECT_FALSE(progress_bar()->isVisible());
    EXPECT_TRUE(exit_button()->isEnabled());
    EXPECT_TRUE(window().state().closing_allowed());
    EXPECT_THAT(cards.sdk_calls(), Not(Contains("set_mcu_firmware_file")));
    EXPECT_THAT(cards.sdk_calls(), Not(Contains("start_mcu_firmware_update")));
}

TEST_F(WindowTest, AClickDuringTheScanOfAnUpToDateCardEndsOnTheSuccessMessage) {
    cards.attach(capture_card::CaptureCardModel::TARN, shipped);
    capture_card::testing::fake_sdk().hold_first_scan = true;
    start_background_thread();
    ASSERT_TRUE(update_button()->isVisible());
    QTest::mouseClick(update_button(), Qt::LeftButton);
    capture_card::testing::fake_sdk().release_scan();

    const auto success = QString::fromUtf8(update_success_message.data(),
                                           static_cast<qsizetype>(update_success_message.size()));
    ASSERT_TRUE(run_until([&] { return window().state().update_phase == UpdatePhase::Complete; }));
    EXPECT_EQ(status_label()->text().toStdString(), success.toStdString());
    EXPECT_TRUE(status_label()->isVisible());
    std::vector<std::string> ui_lines;
    for (const auto& record : log.records_for("quistrel::ui")) ui_lines.push_back(record.message);
    EXPECT_THAT(ui_lines, Contains("CAPTURE_CARD_STATE: Connected(FirmwareVersion { version: \"" +
                                   std::string(shipped) + "\" })"));
}

}  // namespace
}  // namespace quistrel::ui::testing

#include "window_behaviour_test.moc"
