// One whole update from the window, through the real library, on a simulated card.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include <QObject>
#include <QProgressBar>
#include <QTest>
#include <gtest/gtest.h>

#include "quistrel_ui/window_fixture.h"
#include "shipped_program_folder.h"
#include "sim/sim_models.h"
#include "ui/status_text.h"

namespace quistrel::ui::testing {
namespace {

// The ShippedProgramFolder member is built after the WindowTest base and destroyed before it, so
// the simulated cards are detached before the window fixture is torn down.
class WindowOnSdk : public WindowTest {
protected:
    // Clicks Update; true once the update has ended on the success message.
    bool update_ends_on_success() {
        QTest::mouseClick(update_button(), Qt::LeftButton);
        // The success text is built from the message's bytes and its size, read as UTF-8, so it
        // does not depend on a terminating zero.
        const auto success = QString::fromUtf8(update_success_message.data(),
                                               static_cast<qsizetype>(update_success_message.size()));
        // The label must be visible as well as hold the text, so text set on a hidden label does
        // not count as the end of the update.
        return run_until([&] { return status_label()->isVisible() && status_label()->text() == success; });
    }

    // Each test gets its own temporary copy of the shipped folder as the current folder, with the
    // virtual clock installed, so an update's waits take no real time.
    ShippedProgramFolder program;
};

TEST_F(WindowOnSdk, ATarnCardIsUpdatedFromTheClickToTheSuccessMessage) {
    const auto card = ShippedProgramFolder::attach_tarn("TARN1", 0x06);
    std::vector<int> shown;
    // Connected before the background thread starts, so every value the bar takes during the
    // update is recorded, including the first.
    QObject::connect(progress_bar(), &QProgressBar::valueChanged, [&shown](int value) { shown.push_back(value); });
    start_background_thread(program.setup());
    const auto shipped = QString::fromStdString(shipped_version(CaptureCardModel::TARN));
    // The label showing the shipped version is the sign that the worker has reported in; only then
    // is the Update button checked and clicked.
    ASSERT_TRUE(run_until([&] { return version_label()->text() == shipped; }));
    ASSERT_TRUE(update_button()->isVisible());

    // On failure the status text is printed, which shows which error message the update ended on
    // instead of success.
    ASSERT_TRUE(update_ends_on_success()) << status_label()->text().toStdString();

    // The bar went through the values in between, not straight to the end.
    const int minimum = progress_bar()->minimum();
    const int maximum = progress_bar()->maximum();
    // Values strictly between minimum and maximum show the bar moved in steps; a jump from the
    // minimum straight to the maximum would fail here, and the recorded values are printed.
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](int value) { return value > minimum && value < maximum; }))
        << ::testing::PrintToString(shown);
    EXPECT_FALSE(progress_bar()->isVisible());
    EXPECT_TRUE(exit_button()->isEnabled());
    // Plugged in again, the card runs the shipped image.
    ASSERT_TRUE(card->microcontroller()->restartIntoApplication());
    // The card started at 0x06, so 0x07 after the restart shows the shipped image was written.
    EXPECT_EQ(card->microcontroller()->firmwareVersion().version, 0x07);
}

// A card named as TELVORAN_SIMULATED_CARDS names it, already running the
// shipped image: the up-to-date screen, unless -f offers the update anyway.
class UpToDateCardOnSdk : public WindowOnSdk, public ::testing::WithParamInterface<bool> {};

TEST_P(UpToDateCardOnSdk, IsUpToDateOrUpdatedWhenForced) {
    const bool forced = GetParam();
    // The parameter is passed to open_window; true opens the window as the -f switch does.
    open_window(forced);
    std::string error;
    // The text names the model and firmware version; on a parse failure no config is returned and
    // `error` holds the reason, printed by the assertion.
    auto config = telvoran::sim::namedCardConfig("TARN@0e.07.80.0202", 1, error);
    ASSERT_TRUE(config) << error;
    const auto card = telvoran::sim::SimBus::instance().attach(std::move(*config));
    start_background_thread(program.setup());
    const auto shipped = QString::fromStdString(shipped_version(CaptureCardModel::TARN));
    // Waits for any card state rather than a given text, because both branches check the screen
    // the state leads to.
    ASSERT_TRUE(run_until([&] { return window().state().capture_card_state.has_value(); }));
    EXPECT_EQ(version_label()->text(), shipped);

    // Without -f the test ends on the up-to-date screen: status and support link shown, Update
    // button hidden.
    if (!forced) {
        EXPECT_TRUE(status_label()->isVisible());
        EXPECT_EQ(status_label()->text(), QStringLiteral("The Orvalt capture card firmware is up to date."));
        EXPECT_TRUE(support_link()->isVisible());
        EXPECT_FALSE(update_button()->isVisible());
        return;
    }
    // With -f the same card offers Update and shows no status before the click.
    ASSERT_TRUE(update_button()->isVisible());
    EXPECT_FALSE(status_label()->isVisible());
    ASSERT_TRUE(update_ends_on_success()) << status_label()->text().toStdString();
    ASSERT_TRUE(card->microcontroller()->restartIntoApplication());
    EXPECT_EQ(card->microcontroller()->firmwareVersion().version, 0x07);
}

// The name generator gives the test names WithF and WithoutF instead of numbered ones.
INSTANTIATE_TEST_SUITE_P(Forced, UpToDateCardOnSdk, ::testing::Bool(),
                         [](const auto& test) { return std::string(test.param ? "WithF" : "WithoutF"); });

// The image as it lies beside the program, changed after it was shipped.
using Damage = std::function<void(std::vector<char>& image)>;

// One damaged-image case: `name` names the test and is printed, `damage` edits the bytes, and
// `written` says whether the update should reach the card.
struct ShippedImageCase {
    const char* name;
    Damage damage;
    bool written;
    // Prints just the name, so a failing case is printed as its name.
    friend void PrintTo(const ShippedImageCase& row, std::ostream* out) { *out << row.name; }
};

class ShippedImageOnSdk : public WindowOnSdk, public ::testing::WithParamInterface<ShippedImageCase> {
protected:
    // The file name comes from the TARN entry of latest_firmware and is looked up in the test's
    // copy of the folder, so the shipped original is never changed.
    void damage_tarn_image(const Damage& damage) const {
        const auto path = program.path() / std::string(capture_card::latest_firmware(CaptureCardModel::TARN).firmware_file);
        std::vector<char> image;
        {
            // The reading stream is in its own block, so it is closed before the same file is
            // reopened for writing.
            std::ifstream in(path, std::ios::binary);
            image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        damage(image);
        // Truncating matters for CutShort: without it a shortened image would leave the old tail
        // bytes in the file.
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(image.data(), static_cast<std::streamsize>(image.size()));
    }
};

// The version bytes stay intact in every damaged image, so the SDK's own
// rules would take each of them.
TEST_P(ShippedImageOnSdk, OnlyTheImageAsShippedIsWritten) {
    // The image is damaged before the background thread starts, so the program never runs with the
    // undamaged file in its folder.
    damage_tarn_image(GetParam().damage);
    const auto card = ShippedProgramFolder::attach_tarn("TARN1", 0x06);
    start_background_thread(program.setup());
    const auto shipped = QString::fromStdString(shipped_version(CaptureCardModel::TARN));
    ASSERT_TRUE(run_until([&] { return version_label()->text() == shipped; }));

    QTest::mouseClick(update_button(), Qt::LeftButton);
    const auto could_not_load = QStringLiteral(
        "Error: Could not load the firmware update file. Please make sure to fully extract all files of the "
        "updater and try again, or contact Customer Support.");
    const auto success = QString::fromUtf8(update_success_message.data(),
                                           static_cast<qsizetype>(update_success_message.size()));
    // Only the unchanged image should end on the success message; each damaged one should end on
    // the could-not-load error.
    const auto expected = GetParam().written ? success : could_not_load;
    ASSERT_TRUE(run_until([&] { return status_label()->isVisible() && status_label()->text() == expected; }))
        << status_label()->text().toStdString();

    ASSERT_TRUE(card->microcontroller()->restartIntoApplication());
    // A refused image leaves the card on 0x06; only the written one brings it to 0x07.
    EXPECT_EQ(card->microcontroller()->firmwareVersion().version, GetParam().written ? 0x07 : 0x06);
}

INSTANTIATE_TEST_SUITE_P(
    Images, ShippedImageOnSdk,
    ::testing::Values(ShippedImageCase{"CutShort", [](std::vector<char>& image) { image.resize(30000); }, false},
                      ShippedImageCase{"OneFlippedByte",
                                       [](std::vector<char>& image) { image[0x4000] = static_cast<char>(~image[0x4000]); },
                                       false},
                      ShippedImageCase{"EverySeventhByteFlipped",
                                       [](std::vector<char>& image) {
                                           // Flips bytes 6, 13, 20 and so on, except those from
                                           // 0x800 to 0x80B inclusive: 2050 (0x802) and 2057
                                           // (0x809) are skipped, while 2064 (0x810) is flipped.
                                           for (std::size_t i = 6; i < image.size(); i += 7) {
                                               if (i < 0x800 || i > 0x80B) image[i] = static_cast<char>(~image[i]);
                                           }
                                       },
                                       false},
                      ShippedImageCase{"AsShipped", [](std::vector<char>&) {}, true}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace quistrel::ui::testing
