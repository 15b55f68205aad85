#pragma once

#include <QGroupBox>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QWidget>

#include <gtest/gtest.h>

namespace keln::test {

// In every frame of the window, no control lies on the caption (as the style lays the
// caption out) and every control lies inside the frame.
inline void expectFrameContentsClearCaptions(const QWidget& window) {
    for (const QGroupBox* frame : window.findChildren<QGroupBox*>()) {
        QStyleOptionGroupBox option;
        option.initFrom(frame);
        option.text = frame->title().isEmpty() ? QStringLiteral("文字") : frame->title();
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        const QRect caption =
            frame->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, frame);
        const QRect titleArea(0, 0, frame->width(), caption.y() + caption.height());
        ASSERT_GT(titleArea.height(), 0);
        for (const QWidget* child : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            SCOPED_TRACE(frame->objectName().toStdString() + " " + child->objectName().toStdString());
            EXPECT_FALSE(child->geometry().intersects(titleArea))
                << "top " << child->y() << ", caption down to " << titleArea.height();
            EXPECT_TRUE(frame->rect().contains(child->geometry()));
        }
    }
}

// The whole window, frame included, lies on the available area of its screen.
inline void expectOnScreen(const QWidget& window) {
    ASSERT_TRUE(window.isVisible()) << window.objectName().toStdString();
    const QRect room = window.screen()->availableGeometry();
    EXPECT_TRUE(room.contains(window.frameGeometry()))
        << window.objectName().toStdString() << ": " << window.frameGeometry().x() << ","
        << window.frameGeometry().y() << " " << window.frameGeometry().width() << "×"
        << window.frameGeometry().height() << " on " << room.width() << "×" << room.height();
}

} // namespace keln::test
