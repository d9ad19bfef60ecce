#include <QImage>
#include <QPushButton>
#include <gtest/gtest.h>

#include "window_fixture.h"

namespace quistrel::ui::testing {
namespace {

const QColor white(0xff, 0xff, 0xff);
const QColor accent(0x8a, 0x00, 0xfc);
const QColor border(0xdb, 0xdb, 0xdb);
const QColor track(0xe8, 0xeb, 0xed);
const QColor greyed(0xe8, 0xeb, 0xed);

// The window as drawn: the card found and the update offered, then running.
TEST_F(WindowTest, IsDrawnInTheThemeColours) {
    connect_card("0e.07.80.0202ff", "0e.07.80.0201ff");
    const QImage offered = window().grab().toImage();
    offered.save(QStringLiteral(QUISTREL_SCREENSHOT));

    EXPECT_EQ(offered.pixelColor(5, 200), white);
    EXPECT_EQ(offered.pixelColor(240, 332), accent);  // Update's border
    EXPECT_EQ(offered.pixelColor(244, 336), accent);  // and its face
    EXPECT_EQ(offered.pixelColor(348, 350), border);  // Exit's border
    EXPECT_EQ(offered.pixelColor(352, 336), white);   // and its face

    update_button()->click();
    post(FIRMWARE_UPDATE_PROGRESS, constants::ProgressPercentage{50.0F});
    const QImage updating = window().grab().toImage();
    const QRect bar = geometry_in_window(progress_bar());
    EXPECT_EQ(updating.pixelColor(bar.left(), bar.center().y()), border);
    EXPECT_EQ(updating.pixelColor(bar.left() + 10, bar.center().y()), accent);
    EXPECT_EQ(updating.pixelColor(bar.right() - 10, bar.center().y()), track);
    EXPECT_EQ(updating.pixelColor(348, 350), greyed);  // Exit greyed out
}

}  // namespace
}  // namespace quistrel::ui::testing
