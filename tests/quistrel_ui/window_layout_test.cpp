#include <optional>
#include <string>
#include <vector>

#include <QProgressBar>
#include <QTextCursor>
#include <QTextDocument>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ui/command_line.h"
#include "ui/status_text.h"
#include "ui/window_position.h"
#include "window_fixture.h"

namespace quistrel::ui::testing {
namespace {

using capture_card::CaptureCardSdkError;
using ErrorKind = CaptureCardSdkError::Kind;

constexpr const char* shipped_version = "0e.07.80.0202ff";

TEST(WindowPosition, CentresOnTheWorkAreaRoundingHalvesAwayFromZero) {
    struct Case {
        std::optional<QRect> work_area;
        QPoint position;
    };
    for (const auto& [work_area, position] : {
             Case{std::nullopt, {0, 0}},
             Case{QRect(0, 0, 1920, 1040), {730, 320}},
             Case{QRect(0, 40, 1921, 1041), {731, 361}},       // 730.5 and 360.5 round up
             Case{QRect(-1921, -1041, 1920, 1040), {-1191, -721}},  // -1190.5 and -720.5 round down
             Case{QRect(100, 0, 300, 200), {20, -100}},         // smaller than the window
         }) {
        EXPECT_EQ(window_position(work_area), position);
    }
}

TEST(CommandLine, OnlyAnExactForceSwitchForcesTheUpdate) {
    struct Case {
        std::vector<std::string> arguments;
        bool forced;
    };
    for (const auto& [arguments, forced] : {
             Case{{"quistrel"}, false},
             Case{{"quistrel", "-f"}, true},
             Case{{"quistrel", "--force"}, true},
             Case{{"quistrel", "other", "--force"}, true},
             Case{{"-f"}, true},  // the program's path counts too
             Case{{"quistrel", "-F"}, false},
             Case{{"quistrel", "--Force"}, false},
             Case{{"quistrel", "--force=true"}, false},
             Case{{"quistrel", "-f=1"}, false},
             Case{{"quistrel", "-fv"}, false},
             Case{{"quistrel", " -f"}, false},
         }) {
        EXPECT_EQ(force_update_requested(arguments), forced) << ::testing::PrintToString(arguments);
    }
}

TEST_F(WindowTest, IsAFixedFramelessWindowWithItsTitle) {
    EXPECT_EQ(window().size(), QSize(460, 400));
    EXPECT_EQ(window().minimumSize(), QSize(460, 400));
    EXPECT_EQ(window().maximumSize(), QSize(460, 400));
    EXPECT_TRUE(window().windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(window().windowTitle(), "Quenmar Orvalt Firmware Updater");
}

TEST_F(WindowTest, ShowsItsFixedTextsAndTheShippedVersionOnceKnown) {
    EXPECT_EQ(child<QLabel>("title")->text(), "Orvalt Capture Card Firmware");
    EXPECT_EQ(update_button()->text(), "Update");
    EXPECT_EQ(exit_button()->text(), "Exit");
    EXPECT_EQ(version_label()->text(), "");

    post(FIRMWARE_UPDATER_VERSION, constants::FirmwareVersion{shipped_version});
    EXPECT_EQ(version_label()->text(), shipped_version);
}

TEST_F(WindowTest, TheSupportLinkNamesTheSupportCentreUnderlinedInTheAccentColour) {
    post(CAPTURE_CARD_STATE, constants::NoDeviceFound{});
    QTextDocument link;
    link.setHtml(support_link()->text());
    EXPECT_EQ(link.toPlainText(), "For assistance, please visit the Quenmar Support Center.");
    const QTextCursor centre = link.find(QStringLiteral("Quenmar Support Center"));
    ASSERT_FALSE(centre.isNull());
    EXPECT_TRUE(centre.charFormat().fontUnderline());
    EXPECT_EQ(centre.charFormat().foreground().color(), QColor(0x8a, 0x00, 0xfc));
}

TEST_F(WindowTest, FixedPartsKeepTheirPlaces) {
    EXPECT_EQ(geometry_in_window(close_icon()), QRect(428, 16, 16, 16));
    EXPECT_EQ(geometry_in_window(child<QWidget>("logo")), QRect(161, 96, 138, 36));
    EXPECT_EQ(geometry_in_window(child<QLabel>("title")).top(), 148);
    EXPECT_EQ(geometry_in_window(update_button()), QRect(240, 332, 100, 36));
    EXPECT_EQ(geometry_in_window(exit_button()), QRect(348, 332, 80, 36));
}

// What each phase shows: the status text, the support link under it, the
// progress bar, the Update button, and whether Exit works.
struct PhaseCase {
    const char* label;
    std::function<void(WindowTest&)> reach;
    std::optional<std::string> status;
    bool support_link;
    bool progress_bar;
    bool update_button;
    bool exit_enabled;
};

class WindowPhaseTest : public WindowTest, public ::testing::WithParamInterface<PhaseCase> {};

const char* const older_version = "0e.07.80.0201ff";

void update_requested(WindowTest& test) {
    test.connect_card(shipped_version, older_version);
    test.update_button()->click();
}

TEST_P(WindowPhaseTest, ShowsWhatThePhaseCallsFor) {
    const auto& phase = GetParam();
    phase.reach(*this);

    EXPECT_EQ(status_label()->isVisibleTo(&window()), phase.status.has_value());
    if (phase.status) {
        EXPECT_EQ(status_label()->text().toStdString(), *phase.status);
    }
    EXPECT_EQ(support_link()->isVisibleTo(&window()), phase.support_link);
    EXPECT_EQ(progress_bar()->isVisibleTo(&window()), phase.progress_bar);
    EXPECT_EQ(update_button()->isVisibleTo(&window()), phase.update_button);
    EXPECT_EQ(exit_button()->isEnabled(), phase.exit_enabled);

    // Exit never moves, whether Update is shown or not.
    EXPECT_EQ(geometry_in_window(exit_button()), QRect(348, 332, 80, 36));
    if (phase.progress_bar) {
        const QRect bar = geometry_in_window(progress_bar());
        EXPECT_EQ(bar.left(), 32);
        EXPECT_EQ(bar.width(), 396);
        EXPECT_EQ(bar.height(), 24);
        EXPECT_LT(bar.bottom(), 332);
    }
    if (phase.status) {
        const QRect status = geometry_in_window(status_label());
        EXPECT_EQ(status.left(), 32);
        EXPECT_EQ(status.width(), 396);
    }
}

const std::string no_card = "No supported Orvalt capture card found.";
const std::string multiple_cards =
    "Multiple supported Orvalt capture cards are currently connected. Please connect only one and disconnect the "
    "others to continue.";

INSTANTIATE_TEST_SUITE_P(
    Phases, WindowPhaseTest,
    ::testing::Values(
        PhaseCase{"BeforeTheScan", [](WindowTest&) {}, std::nullopt, false, false, true, true},
        PhaseCase{"CardNeedsUpdate",
                  [](WindowTest& test) { test.connect_card(shipped_version, older_version); }, std::nullopt,
                  false, false, true, true},
        PhaseCase{"CardUpToDate", [](WindowTest& test) { test.connect_card(shipped_version, shipped_version); },
                  "The Orvalt capture card firmware is up to date.", true, false, false, true},
        PhaseCase{"NoCard",
                  [](WindowTest& test) {
                      test.post(CAPTURE_CARD_STATE, constants::NoDeviceFound{});
                  },
                  no_card, true, false, false, true},
        PhaseCase{"TwoCards",
                  [](WindowTest& test) {
                      test.post(CAPTURE_CARD_STATE, constants::MoreThanOneConnected{});
                  },
                  multiple_cards, true, false, false, true},
        // A click before the scan's result: the background thread answers
        // with the scan's state, and nothing is updated.
        PhaseCase{"ClickBeforeTwoCardsWereFound",
                  [](WindowTest& test) {
                      test.update_button()->click();
                      test.post(CAPTURE_CARD_STATE, constants::MoreThanOneConnected{});
                      test.post(CAPTURE_CARD_STATE, constants::MoreThanOneConnected{});
                  },
                  multiple_cards, true, false, false, true},
        PhaseCase{"Updating",
                  [](WindowTest& test) {
                      update_requested(test);
                  },
                  std::nullopt, false, true, false, false},
        PhaseCase{"Complete",
                  [](WindowTest& test) {
                      update_requested(test);
                      test.post(FIRMWARE_UPDATE_COMPLETE, true);
                  },
                  std::string(update_success_message), false, false, false, true},
        PhaseCase{"UpdateFailed",
                  [](WindowTest& test) {
                      update_requested(test);
                      test.post(FIRMWARE_UPDATE_COMPLETE, false);
                  },
                  "Error: Unable to update firmware.", true, false, false, true},
        PhaseCase{"UpdateError",
                  [](WindowTest& test) {
                      update_requested(test);
                      test.post(FIRMWARE_UPDATE_ERROR,
                                                               CaptureCardSdkError(ErrorKind::WrongUsbType));
                  },
                  "Error: Please connect the capture card to a USB 3 or higher port to continue.", true, false, false,
                  true},
        PhaseCase{"ErrorWithoutText",
                  [](WindowTest& test) {
                      test.post(CAPTURE_CARD_SDK_ERROR,
                                                               CaptureCardSdkError(ErrorKind::ScanDeviceList));
                  },
                  std::nullopt, false, false, false, true}),
    [](const auto& test) { return std::string(test.param.label); });

TEST_F(WindowTest, ALongStatusWrapsWhileTheSupportLinkStaysOnOneLine) {
    post(CAPTURE_CARD_STATE, constants::MoreThanOneConnected{});
    const int line = status_label()->fontMetrics().lineSpacing();
    EXPECT_GE(status_label()->height(), 2 * line);
    EXPECT_FALSE(support_link()->wordWrap());
    EXPECT_LT(support_link()->height(), 2 * line);
}

}  // namespace
}  // namespace quistrel::ui::testing
