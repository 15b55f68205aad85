#include "platform/qt/PictureBox.h"

#include <QTest>

#include <gtest/gtest.h>

namespace keln {
namespace {

int darkPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qGray(image.pixel(x, y)) < 128;
    return count;
}

TEST(PictureBox, KeepsItsDrawingUntilCleared) {
    PictureBox box;
    box.resize(200, 40);
    box.show();
    DrawingSurface& s = box.surface();
    EXPECT_NEAR(s.width(), 3000, 1); // 200 px at 96 DPI
    s.print({"电流 12.500"});
    s.line(0, 500, 2900, 500, kBlack);
    const int drawn = darkPixels(box.image());
    EXPECT_GT(drawn, 50);

    box.repaint(); // a repaint does not erase
    EXPECT_EQ(darkPixels(box.grab().toImage()), drawn);
    EXPECT_EQ(box.texts(), QStringList{QStringLiteral("电流 12.500")});

    s.clear();
    EXPECT_EQ(darkPixels(box.image()), 0);
    EXPECT_TRUE(box.texts().isEmpty());
}

TEST(PictureBox, HiddenBoxKeepsWhatIsDrawnOnIt) {
    // Placed and drawn on before it is ever shown, as the curves not on view are.
    QWidget window;
    PictureBox box(&window);
    box.hide();
    box.setGeometry(10, 10, 200, 40);
    box.surface().line(0, 300, 2900, 300, kBlack);
    EXPECT_NEAR(box.surface().width(), 3000, 1);
    EXPECT_GT(darkPixels(box.image()), 150);
    window.show();
    box.show();
    EXPECT_GT(darkPixels(box.grab().toImage()), 150);
}

TEST(PictureBox, MetricsFollowTheFont) {
    PictureBox box;
    box.resize(300, 100);
    DrawingSurface& s = box.surface();
    const double small = s.textWidth("12345");
    s.setFontSize(18);
    EXPECT_NEAR(s.textWidth("12345") / small, 2.0, 0.3);
    EXPECT_GT(s.averageCharWidth(), 0);
    s.print({PrintItem::column(5), "x"}, false);
    EXPECT_NEAR(s.currentX(), 4 * s.averageCharWidth() + s.textWidth("x"), 1e-9);
}

} // namespace
} // namespace keln
