// One whole update from the window, through the real library, on a simulated card.
#include <algorithm>
#include <vector>

#include <QObject>
#include <QProgressBar>
#include <QTest>
#include <gtest/gtest.h>

#include "quistrel_ui/window_fixture.h"
#include "shipped_program_folder.h"
#include "ui/status_text.h"

namespace quistrel::ui::testing {
namespace {

class WindowOnSdk : public WindowTest {
protected:
    ShippedProgramFolder program;
};

TEST_F(WindowOnSdk, ATarnCardIsUpdatedFromTheClickToTheSuccessMessage) {
    const auto card = ShippedProgramFolder::attach_tarn("TARN1", 0x06);
    std::vector<int> shown;
    QObject::connect(progress_bar(), &QProgressBar::valueChanged, [&shown](int value) { shown.push_back(value); });
    start_background_thread(program.setup());
    const auto shipped = QString::fromStdString(shipped_version(CaptureCardModel::TARN));
    ASSERT_TRUE(run_until([&] { return version_label()->text() == shipped; }));
    ASSERT_TRUE(update_button()->isVisible());

    QTest::mouseClick(update_button(), Qt::LeftButton);
    const auto success = QString::fromUtf8(update_success_message.data(),
                                           static_cast<qsizetype>(update_success_message.size()));
    ASSERT_TRUE(run_until([&] { return status_label()->isVisible() && status_label()->text() == success; }))
        << status_label()->text().toStdString();

    // The bar went through the values in between, not straight to the end.
    const int minimum = progress_bar()->minimum();
    const int maximum = progress_bar()->maximum();
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](int value) { return value > minimum && value < maximum; }))
        << ::testing::PrintToString(shown);
    EXPECT_FALSE(progress_bar()->isVisible());
    EXPECT_TRUE(exit_button()->isEnabled());
    // Plugged in again, the card runs the shipped image.
    ASSERT_TRUE(card->microcontroller()->restartIntoApplication());
    EXPECT_EQ(card->microcontroller()->firmwareVersion().version, 0x07);
}

}  // namespace
}  // namespace quistrel::ui::testing
