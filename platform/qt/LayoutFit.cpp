#include "platform/qt/LayoutFit.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QWidget>

#include <algorithm>

namespace keln {

namespace {

int captionBottom(const QGroupBox* frame) {
    QStyleOptionGroupBox option;
    option.initFrom(frame);
    option.text = frame->title().isEmpty() ? QStringLiteral("框") : frame->title();
    option.textAlignment = frame->alignment();
    option.lineWidth = 1;
    option.midLineWidth = 0;
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (frame->isCheckable()) option.subControls |= QStyle::SC_GroupBoxCheckBox;
    option.features = frame->isFlat() ? QStyleOptionFrame::Flat : QStyleOptionFrame::None;
    const QRect label =
        frame->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, frame);
    return label.y() + label.height();
}

} // namespace

void keepBelowCaption(QGroupBox* frame) {
    const QList<QWidget*> children = frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    if (children.isEmpty()) return;
    int top = children.front()->y();
    for (const QWidget* child : children)
        top = std::min(top, child->y());
    const int shift = captionBottom(frame) - top;
    if (shift <= 0) return;
    for (QWidget* child : children)
        child->move(child->x(), child->y() + shift);
}

void placeWindow(QWidget* window, QPoint topLeft) {
    window->move(topLeft);
    keepOnScreen(window);
}

void keepOnScreen(QWidget* window) {
    const QRect frame = window->frameGeometry();
    const QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen) screen = window->screen();
    if (!screen) return;
    const QRect room = screen->availableGeometry();
    QPoint place = frame.topLeft();
    place.setX(std::max(room.left(), std::min(place.x(), room.right() + 1 - frame.width())));
    place.setY(std::max(room.top(), std::min(place.y(), room.bottom() + 1 - frame.height())));
    if (place != frame.topLeft()) window->move(place);
}

} // namespace keln
