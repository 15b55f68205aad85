#include "platform/qt/PainterSurface.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>

namespace keln {

QColor toQColor(Color color) {
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

PainterSurface::PainterSurface(QPainter* painter, QSizeF sizeTwips, double dpiX, double dpiY,
                               QColor background)
    : m_painter(painter), m_size(sizeTwips), m_dpiX(dpiX), m_dpiY(dpiY), m_background(background) {
    fontSizeChanged();
}

void PainterSurface::setFontFamily(const QString& family) {
    m_font.setFamily(family);
}

void PainterSurface::fontSizeChanged() {
    m_font.setPointSizeF(fontSize());
}

QPointF PainterSurface::toDevice(double x, double y) const {
    return QPointF(x * m_dpiX / 1440.0, y * m_dpiY / 1440.0);
}

// Metrics and text must use the device's pixels per point (a 600 DPI printer has far
// more of them than the screen), so the font is sized in device pixels.
QFont PainterSurface::deviceFont() const {
    QFont font = m_font;
    font.setPixelSize(std::max(1, static_cast<int>(m_font.pointSizeF() * m_dpiY / 72.0 + 0.5)));
    return font;
}

double PainterSurface::textWidth(const std::string& utf8) const {
    return deviceToTwipsX(QFontMetricsF(deviceFont()).horizontalAdvance(QString::fromStdString(utf8)));
}

double PainterSurface::lineHeight() const {
    return deviceToTwipsY(QFontMetricsF(deviceFont()).height());
}

double PainterSurface::averageCharWidth() const {
    return deviceToTwipsX(QFontMetricsF(deviceFont()).averageCharWidth());
}

void PainterSurface::preparePen(QPainter* p, Color color) const {
    QPen pen(toQColor(color));
    pen.setWidth(penWidth());
    pen.setStyle(penStyle() == PenStyle::Dotted ? Qt::DotLine : Qt::SolidLine);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
}

void PainterSurface::drawClear() {
    QPainter* p = painter();
    p->fillRect(QRectF(QPointF(0, 0), toDevice(m_size.width(), m_size.height())), m_background);
    drawn();
}

QPointF PainterSurface::textOrigin(double x, double y) const {
    return toDevice(x, y) + QPointF(0, QFontMetricsF(deviceFont()).ascent());
}

void PainterSurface::drawText(double x, double y, const std::string& utf8) {
    QPainter* p = painter();
    p->setFont(deviceFont());
    p->setPen(toQColor(foreColor()));
    p->drawText(textOrigin(x, y), QString::fromStdString(utf8));
    drawn();
}

void PainterSurface::drawLine(double x1, double y1, double x2, double y2, Color color) {
    QPainter* p = painter();
    preparePen(p, color);
    p->drawLine(toDevice(x1, y1), toDevice(x2, y2));
    drawn();
}

void PainterSurface::drawRectangle(double x1, double y1, double x2, double y2, Color color) {
    QPainter* p = painter();
    preparePen(p, color);
    p->drawRect(QRectF(toDevice(x1, y1), toDevice(x2, y2)).normalized());
    drawn();
}

void PainterSurface::drawFill(double x1, double y1, double x2, double y2, Color color) {
    QPainter* p = painter();
    p->fillRect(QRectF(toDevice(x1, y1), toDevice(x2, y2)).normalized(), toQColor(color));
    drawn();
}

void PainterSurface::drawNewPage() {
    QPainter* p = painter();
    if (auto* paged = dynamic_cast<QPagedPaintDevice*>(p->device())) paged->newPage();
}

} // namespace keln
