#include "platform/qt/PainterSurface.h"
#include "report/ui/ReportOutput.h"

#include <QImage>
#include <QPainter>
#include <QPicture>

#include <gtest/gtest.h>

#include <functional>

namespace keln {
namespace {

// Rows of numbers at columns, with a heading, a line, a coloured number and a second
// font size between them, as a listing prints them; after every item, `after`.
void drawRows(PainterSurface& s, const std::function<void()>& after) {
    auto item = [&](int column, PrintItem value, bool endLine = false) {
        s.print({PrintItem::column(column), std::move(value)}, endLine);
        after();
    };
    s.setFontSize(10);
    item(5, "序号");
    item(20, "电流", true);
    for (int row = 1; row <= 12; ++row) {
        item(2, static_cast<float>(row));
        item(12, 380.25f * static_cast<float>(row));
        item(30, "-0.873 L");
        item(44, "12.5", true);
        if (row == 6) s.line(0, s.currentY(), 6000, s.currentY());
        if (row == 8) s.setForeColor(kRed);
        if (row == 9) s.setFontSize(12);
    }
    item(40, "7"); // the last: held until the owner's flush
}

// In the report's font, numbers on one baseline go out as one glyph run: the page looks
// exactly as when each is drawn by itself, and once flushed nothing is missing.
TEST(PainterSurfaceTest, NumbersHeldOnALineDrawAsEachAlone) {
    const QSizeF twips(8000, 6000);
    QPicture pictures[2];
    for (int held = 0; held < 2; ++held) {
        QPainter painter(&pictures[held]);
        PainterSurface surface(&painter, twips, 300, 300);
        surface.setFontFamily(reportFontFamily());
        surface.setPreshapedNumbers(true);
        drawRows(surface, [&] {
            if (!held) surface.flushText();
        });
        surface.flushText();
    }
    QImage images[2];
    for (int i = 0; i < 2; ++i) {
        images[i] = QImage(1700, 1300, QImage::Format_RGB32);
        images[i].fill(Qt::white);
        QPainter painter(&images[i]);
        painter.drawPicture(0, 0, pictures[i]);
    }
    QImage blank(images[0].size(), QImage::Format_RGB32);
    blank.fill(Qt::white);
    EXPECT_NE(images[0], blank);
    EXPECT_EQ(images[1], images[0]);
    // Fewer drawing commands: the rows' numbers went out together.
    EXPECT_LT(pictures[1].size(), pictures[0].size());
}

} // namespace
} // namespace keln
