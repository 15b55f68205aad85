#pragma once

#include "platform/qt/PictureBox.h"

#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QRect>

#include <gtest/gtest.h>

namespace keln::test {

// The bounding box of everything in the image that is not the background (pure white
// unless given): the ink of text and lines on a box.
inline QRect inkBounds(const QImage& image, QRgb background = 0xFFFFFF) {
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != (background & 0xFFFFFF)) bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// A picture box shows its one printed text whole: drawn again on a canvas far larger
// than the box, in the same font at the same place, the text's ink lies inside the
// box, and the box shows exactly that ink.
inline void expectWholeTextInside(PictureBox& box) {
    ASSERT_EQ(box.printed().size(), 1);
    const PictureBox::PrintedText& printed = box.printed().front();
    const QImage shown = box.image().convertToFormat(QImage::Format_RGB32);
    const qreal ratio = shown.devicePixelRatio();

    QImage alone(shown.size() * 8, QImage::Format_RGB32);
    alone.setDevicePixelRatio(ratio);
    alone.fill(Qt::white);
    QPainter p(&alone);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(printed.font);
    p.setPen(Qt::black);
    p.drawText(printed.origin, printed.text);
    p.end();

    const QRect ink = inkBounds(alone);
    ASSERT_FALSE(ink.isEmpty()) << printed.text.toStdString();
    EXPECT_TRUE(QRect(QPoint(0, 0), shown.size()).contains(ink))
        << printed.text.toStdString() << ": ink " << ink.x() << "," << ink.y() << " " << ink.width() << "×"
        << ink.height() << " in a box of " << shown.width() << "×" << shown.height() << " device pixels";
    EXPECT_EQ(shown, alone.copy(QRect(QPoint(0, 0), shown.size()))) << printed.text.toStdString();
}

// The text of a text box as the box shows it, set against the same text in a box wide
// enough for it, in the same font: the ink must be the same, none of it cut away or
// scrolled out of view. A box without a frame may lie on a background of its own colour.
inline void expectWholeTextInside(QLineEdit& edit) {
    QLineEdit wide(edit.text());
    wide.setFont(edit.font());
    wide.setAlignment(edit.alignment());
    wide.setFrame(edit.hasFrame());
    wide.setPalette(edit.palette());
    wide.resize(edit.width() * 10, edit.height());
    edit.clearFocus(); // no cursor in the picture
    const QRgb background = edit.palette().color(QPalette::Base).rgb();
    auto ink = [background](QLineEdit& box) {
        const int frame = box.hasFrame() ? 3 : 0; // the box's border and its inner margin
        QImage image = box.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const qreal ratio = image.devicePixelRatio();
        const QRect inside = QRect(QPoint(0, 0), box.size() * ratio)
                                 .adjusted(frame * ratio, frame * ratio, -frame * ratio, -frame * ratio);
        image = image.copy(inside);
        return image.copy(inkBounds(image, background));
    };
    const QImage shown = ink(edit);
    const QImage whole = ink(wide);
    ASSERT_FALSE(whole.isNull()) << edit.text().toStdString();
    EXPECT_EQ(shown.size(), whole.size())
        << edit.objectName().toStdString() << " " << edit.text().toStdString();
    EXPECT_EQ(shown, whole) << edit.objectName().toStdString() << " " << edit.text().toStdString();
}

} // namespace keln::test
