#include "analysis/ui/CursorOverlay.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace keln {

namespace {
// A press that moves less than this is a click.
constexpr double kDragPixels = 4;
} // namespace

CursorOverlay::CursorOverlay(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CursorOverlay"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(Qt::CrossCursor);
    // The stretch keys work once the box has the focus.
    setFocusPolicy(Qt::StrongFocus);
}

void CursorOverlay::setCursors(std::optional<double> aTwips, std::optional<double> bTwips) {
    m_a = aTwips;
    m_b = bTwips;
    update();
}

std::optional<int> CursorOverlay::pixelOf(std::optional<double> twips) const {
    if (!twips || m_widthTwips <= 0) return std::nullopt;
    const double pixel = *twips * width() / m_widthTwips;
    // Far outside the box (a cursor beyond the stretch) stays just outside.
    if (!(pixel > -10)) return -10;
    if (!(pixel < width() + 10)) return width() + 10;
    return static_cast<int>(std::lround(pixel));
}

std::optional<std::pair<int, int>> CursorOverlay::band() const {
    if (m_drag != Drag::Band) return std::nullopt;
    return std::pair<int, int>(static_cast<int>(std::min(m_pressX, m_lastX)),
                               static_cast<int>(std::max(m_pressX, m_lastX)));
}

void CursorOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (const auto b = band()) {
        QColor fill(0, 0, 160, 40);
        painter.fillRect(b->first, 0, std::max(1, b->second - b->first), height(), fill);
        painter.setPen(QPen(QColor(0, 0, 160), 0));
        painter.drawLine(b->first, 0, b->first, height());
        painter.drawLine(b->second, 0, b->second, height());
    }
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
    const bool pan = event->button() == Qt::MiddleButton ||
                     (event->button() == Qt::LeftButton && event->modifiers().testFlag(Qt::ControlModifier));
    if ((event->button() != Qt::LeftButton && !pan) || width() <= 0) {
        event->ignore();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    m_drag = pan ? Drag::Pan : Drag::Pending;
    m_second = event->modifiers().testFlag(Qt::ShiftModifier);
    m_pressX = m_lastX = event->position().x();
}

void CursorOverlay::mouseMoveEvent(QMouseEvent* event) {
    const double x = event->position().x();
    if (m_drag == Drag::Pan) {
        Q_EMIT panned(twipsOf(x - m_lastX));
        m_lastX = x;
        return;
    }
    if (m_drag == Drag::Pending && std::fabs(x - m_pressX) >= kDragPixels) m_drag = Drag::Band;
    if (m_drag == Drag::Band) {
        m_lastX = std::clamp(x, 0.0, static_cast<double>(width()));
        update();
    }
}

void CursorOverlay::mouseReleaseEvent(QMouseEvent* event) {
    const Drag drag = m_drag;
    m_drag = Drag::None;
    if (drag == Drag::Band) {
        update();
        Q_EMIT bandChosen(twipsOf(m_pressX), twipsOf(m_lastX));
    } else if (drag == Drag::Pending) {
        Q_EMIT clicked(twipsOf(event->position().x()), m_second);
    }
}

void CursorOverlay::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return event->ignore();
    m_drag = Drag::None;
    Q_EMIT doubleClicked(twipsOf(event->position().x()));
}

void CursorOverlay::wheelEvent(QWheelEvent* event) {
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0) return event->ignore();
    Q_EMIT wheeled(twipsOf(event->position().x()), steps);
    event->accept();
}

} // namespace keln
