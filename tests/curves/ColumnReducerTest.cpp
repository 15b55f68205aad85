#include "curves/ColumnReducer.h"

#include "platform/qt/PainterSurface.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace keln {
namespace {

// Pixels of the image that differ from white.
std::vector<QPoint> marked(const QImage& image) {
    std::vector<QPoint> points;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255)) points.emplace_back(x, y);
    return points;
}

// Every marked pixel of a lies within one pixel of a marked pixel of b.
int farPixels(const QImage& a, const QImage& b) {
    int far = 0;
    for (const QPoint& p : marked(a)) {
        bool near = false;
        for (int dy = -1; dy <= 1 && !near; ++dy)
            for (int dx = -1; dx <= 1 && !near; ++dx) {
                const QPoint q = p + QPoint(dx, dy);
                near = b.rect().contains(q) && b.pixel(q) != qRgb(255, 255, 255);
            }
        far += near ? 0 : 1;
    }
    return far;
}

TEST(ColumnReducerTest, CoversTheSamePixelsAsEverySegment) {
    // 60 000 points over a 400-pixel box: noise, single-sample spikes up and down, a
    // stretch of gaps and a gap inside one column.
    const int width = 400, height = 120;
    const QSizeF twips(width * 15.0, height * 15.0);
    QImage every(width, height, QImage::Format_RGB32), reduced(width, height, QImage::Format_RGB32);
    every.fill(Qt::white);
    reduced.fill(Qt::white);
    QPainter pe(&every), pr(&reduced);
    PainterSurface se(&pe, twips, 96, 96), sr(&pr, twips, 96, 96);
    ColumnReducer reducer(&sr, kRed);
    reducer.reset();

    const int n = 60000;
    double px = 0, py = 0;
    for (int k = 1; k <= n; ++k) {
        const double x = 6000.0 * k / n;
        double y = 900 + 300 * std::sin(k / 2000.0) + (k * 7919 % 97);
        if (k % 5003 == 0) y = 30;   // spike up
        if (k % 7001 == 0) y = 1750; // spike down
        const bool connect = k > 1 && !(k > 20000 && k < 26000 && (k / 500) % 2 == 0) && k != 40000;
        if (connect) se.line(px, py, x, y, kRed);
        reducer.add(x, y, connect);
        if (k % 4096 == 0) reducer.flush(); // as between slices
        px = x;
        py = y;
    }
    reducer.flush();
    pe.end();
    pr.end();
    EXPECT_GT(marked(every).size(), 1000u);
    EXPECT_EQ(farPixels(every, reduced), 0);
    EXPECT_EQ(farPixels(reduced, every), 0);
    // The one-sample spikes reach the same top and bottom rows.
    auto rows = [](const QImage& image) {
        int top = image.height(), bottom = 0;
        for (const QPoint& p : marked(image)) {
            top = std::min(top, p.y());
            bottom = std::max(bottom, p.y());
        }
        return std::pair(top, bottom);
    };
    EXPECT_EQ(rows(reduced), rows(every));
    EXPECT_LE(rows(every).first, 2);
    EXPECT_GE(rows(every).second, 116);
}

} // namespace
} // namespace keln
