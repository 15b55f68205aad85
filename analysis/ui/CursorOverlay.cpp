#include "analysis/ui/CursorOverlay.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace keln {

CursorOverlay::CursorOverlay(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CursorOverlay"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(Qt::CrossCursor);
}

void CursorOverlay::setCursors(std::optional<double> aTwips, std::optional<double> bTwips) {
    m_a = aTwips;
    m_b = bTwips;
    update();
}

std::optional<int> CursorOverlay::pixelOf(std::optional<double> twips) const {
    if (!twips || m_widthTwips <= 0) return std::nullopt;
    return static_cast<int>(std::lround(*twips * width() / m_widthTwips));
}

void CursorOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A cosmetic pen: one device pixel at any scaling, thin over the curve.
    const auto draw = [&](std::optional<double> twips, QColor color, const QString& name) {
        const std::optional<int> x = pixelOf(twips);
        if (!x) return;
        QPen pen(color, 0);
        painter.setPen(pen);
        painter.drawLine(*x, 0, *x, height());
        painter.drawText(*x + 2, 0, 40, height(), Qt::AlignLeft | Qt::AlignBottom, name);
    };
    draw(m_a, QColor(0, 0, 160), QStringLiteral("A"));
    draw(m_b, QColor(0, 110, 0), QStringLiteral("B"));
}

void CursorOverlay::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || width() <= 0) {
        event->ignore();
        return;
    }
    const double x = event->position().x() * m_widthTwips / width();
    Q_EMIT clicked(x, event->modifiers().testFlag(Qt::ShiftModifier));
}

} // namespace keln
