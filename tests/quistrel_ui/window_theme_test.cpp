#include <algorithm>
#include <cmath>

#include <QImage>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "window_fixture.h"

namespace quistrel::ui::testing {
namespace {

const QColor white(0xff, 0xff, 0xff);
const QColor accent(0x8a, 0x00, 0xfc);
const QColor border(0xdb, 0xdb, 0xdb);
const QColor track(0xe8, 0xeb, 0xed);
const QColor greyed(0xe8, 0xeb, 0xed);
const QColor label(0x44, 0x42, 0x59);
const QColor focus(0x00, 0x00, 0x00);

// The relative luminance of an sRGB colour, as the accessibility guidelines
// define it for contrast ratios.
double relative_luminance(const QColor& colour) {
    const auto linear = [](int channel) {
        const double value = channel / 255.0;
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.red()) + 0.7152 * linear(colour.green()) + 0.0722 * linear(colour.blue());
}

// From 1 (the same) to 21 (black on white).
double contrast_ratio(const QColor& one, const QColor& other) {
    const double first = relative_luminance(one);
    const double second = relative_luminance(other);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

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

// The button with the keyboard focus has a 2-unit border in the focus
// colour and is otherwise drawn as without the focus: no platform frame.
// The mark is plainly visible, as the accessibility guidelines ask of a
// focus mark: at least 3:1 against the face of the button it marks, against
// the window around it and against what its pixels show without the focus;
// all measured on the colours drawn.
TEST_F(WindowTest, TheFocusMarkIsDrawnInTheThemeColours) {
    ASSERT_NEAR(contrast_ratio(label, label), 1.0, 1e-9);
    ASSERT_NEAR(contrast_ratio(white, QColor(0, 0, 0)), 21.0, 1e-9);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    connect_card("0e.07.80.0202ff", "0e.07.80.0201ff");
    struct Row {
        const char* name;
        QPushButton* button;
        QColor face;
    };
    for (const Row& row : {Row{"Update", update_button(), accent}, Row{"Exit", exit_button(), white}}) {
        SCOPED_TRACE(row.name);
        ASSERT_FALSE(row.button->hasFocus());
        const QImage unfocused = window().grab().toImage();
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Tab);
        ASSERT_TRUE(row.button->hasFocus());
        const QImage drawn = window().grab().toImage();
        const QRect box = geometry_in_window(row.button);
        const QColor mark = drawn.pixelColor(box.topLeft());
        EXPECT_GE(contrast_ratio(mark, drawn.pixelColor(box.topLeft() + QPoint(2, 2))), 3.0) << "against the face";
        EXPECT_GE(contrast_ratio(mark, drawn.pixelColor(box.left() - 1, box.center().y())), 3.0) << "against the window";
        EXPECT_GE(contrast_ratio(mark, unfocused.pixelColor(box.topLeft())), 3.0) << "against the unfocused border";
        for (const int inset : {0, 1}) {
            const QRect ring = box.adjusted(inset, inset, -inset, -inset);
            for (const QPoint corner : {ring.topLeft(), ring.bottomRight()}) {
                EXPECT_EQ(drawn.pixelColor(corner), focus) << inset;
            }
            EXPECT_EQ(drawn.pixelColor(ring.center().x(), ring.top()), focus) << inset;
            EXPECT_EQ(drawn.pixelColor(ring.left(), ring.center().y()), focus) << inset;
        }
        // Inside the mark only the face colour, but for the label's letters.
        const QRect face = box.adjusted(2, 2, -2, -2);
        for (int x = face.left(); x <= face.right(); ++x) {
            for (const int y : {face.top(), face.top() + 1, face.bottom() - 1, face.bottom()}) {
                EXPECT_EQ(drawn.pixelColor(x, y), row.face) << x << "," << y;
            }
        }
        for (int y = face.top(); y <= face.bottom(); ++y) {
            for (const int x : {face.left(), face.left() + 1, face.right() - 1, face.right()}) {
                EXPECT_EQ(drawn.pixelColor(x, y), row.face) << x << "," << y;
            }
        }
    }
}

// The support link with the keyboard focus: its text framed in the buttons'
// mark, 2 units in the focus colour, with white between the frame and the
// text. Taking the focus adds the frame and changes no other pixel.
TEST_F(WindowTest, TheSupportLinksFocusMarkFramesItsTextAndMovesNothing) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    connect_card("0e.07.80.0202ff", "0e.07.80.0202ff");
    const QImage unfocused = window().grab().toImage();
    QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Tab);
    ASSERT_TRUE(support_link()->hasFocus());
    const QImage focused = window().grab().toImage();

    QRect changed;
    for (int y = 0; y < focused.height(); ++y) {
        for (int x = 0; x < focused.width(); ++x) {
            if (focused.pixel(x, y) != unfocused.pixel(x, y)) changed |= QRect(x, y, 1, 1);
        }
    }
    const QRect link = geometry_in_window(support_link());
    ASSERT_TRUE(link.contains(changed)) << "the mark leaves the link";
    QRect text;
    for (int y = link.top(); y <= link.bottom(); ++y) {
        for (int x = link.left(); x <= link.right(); ++x) {
            if (unfocused.pixelColor(x, y) != white) text |= QRect(x, y, 1, 1);
        }
    }
    ASSERT_FALSE(text.isEmpty());
    EXPECT_TRUE(changed.adjusted(3, 3, -3, -3).contains(text)) << "the mark touches the text";
    EXPECT_LT(changed.right(), text.right() + 8) << "the mark is not around the text";

    for (int y = changed.top(); y <= changed.bottom(); ++y) {
        for (int x = changed.left(); x <= changed.right(); ++x) {
            const int inset = std::min({x - changed.left(), changed.right() - x, y - changed.top(), changed.bottom() - y});
            const QColor expected = inset < 2 ? focus : unfocused.pixelColor(x, y);
            EXPECT_EQ(focused.pixelColor(x, y), expected) << x << "," << y;
        }
    }
    // The text itself lines up with the status text above it.
    EXPECT_EQ(link.left() + support_link()->contentsRect().left(), geometry_in_window(status_label()).left());
}

}  // namespace
}  // namespace quistrel::ui::testing
