#include "analysis/ui/LiveTrendWindow.h"
#include "platform/qt/PictureBox.h"
#include "support/LayoutChecks.h"

#include <QColor>
#include <QComboBox>

#include <gtest/gtest.h>

namespace keln {
namespace {

// At twice the size the window fits the screen and the plot is drawn at the screen's
// pixels: a spike of one sample ends in one line's width, two device pixels.
TEST(LiveTrendHiDpiTest, FitsTheScreenAndDrawsAtItsPixels) {
    LiveTrend trend;
    LiveValues v{};
    for (int k = 0; k <= 29 * 60; ++k) {
        v.fill(k == 29 * 30 ? 100.0f : 10.0f);
        trend.add(static_cast<float>(k) / 29, v);
    }
    LiveTrendWindow window(trend);
    window.findChild<QComboBox*>(QStringLiteral("LiveCurve2"))->setCurrentIndex(0); // none
    window.show();
    test::expectOnScreen(window);
    window.redraw();
    const QImage image = window.plot()->image();
    ASSERT_EQ(image.devicePixelRatio(), 2);
    EXPECT_EQ(window.picture().quantities[0].high, 100);
    EXPECT_EQ(image.size(), window.plot()->size() * 2);
    // The topmost row of the plot with red in it (the labels outside are red too).
    const LiveTrendLayout layout;
    const int left = static_cast<int>(layout.left / 15 * 2) + 2,
              top = static_cast<int>(layout.top / 15 * 2) + 2;
    const int right = image.width() - static_cast<int>(layout.right / 15 * 2) - 2;
    bool found = false;
    for (int y = top; y < image.height() && !found; ++y) {
        int red = 0;
        for (int x = left; x < right; ++x)
            red += QColor(image.pixel(x, y)) == QColor(Qt::red);
        if (red == 0) continue;
        // The pen is a logical pixel wide.
        EXPECT_EQ(red, 2) << "row " << y;
        found = true;
    }
    EXPECT_TRUE(found);
}

} // namespace
} // namespace keln
