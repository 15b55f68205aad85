#include "platform/qt/PainterSurface.h"

#include <QFontMetricsF>
#include <QGlyphRun>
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
    flushText();
    m_font.setFamily(family);
    m_preshaped.clear();
    fontChanged();
}

void PainterSurface::fontSizeChanged() {
    m_font.setPointSizeF(fontSize());
    fontChanged();
}

// Metrics and text must use the device's pixels per point (a 600 DPI printer has far
// more of them than the screen), so the font is sized in device pixels.
void PainterSurface::fontChanged() {
    flushText();
    m_deviceFont = m_font;
    m_deviceFont.setPixelSize(std::max(1, static_cast<int>(m_font.pointSizeF() * m_dpiY / 72.0 + 0.5)));
    m_metrics = QFontMetricsF(m_deviceFont);
}

QPointF PainterSurface::toDevice(double x, double y) const {
    return QPointF(x * m_dpiX / 1440.0, y * m_dpiY / 1440.0);
}

namespace {
// What numbers, sample numbers and the power factor's character are made of.
constexpr std::string_view kNumberCharacters = "0123456789.-+ CL";
} // namespace

const PainterSurface::Preshaped* PainterSurface::preshaped() const {
    if (!m_preshapedNumbers) return nullptr;
    const int size = m_deviceFont.pixelSize();
    auto found = m_preshaped.find(size);
    if (found == m_preshaped.end()) {
        std::optional<Preshaped> shaped = Preshaped{QRawFont::fromFont(m_deviceFont), {}, {}, {}};
        const QString characters = QString::fromLatin1(kNumberCharacters.data(), kNumberCharacters.size());
        const QList<quint32> glyphs = shaped->font.glyphIndexesForString(characters);
        bool alone = shaped->font.isValid() && glyphs.size() == characters.size();
        for (qsizetype i = 0; alone && i < characters.size(); ++i) {
            const auto c = static_cast<unsigned char>(kNumberCharacters[static_cast<std::size_t>(i)]);
            shaped->glyphs[c] = glyphs[i];
            shaped->advances[c] = m_metrics.horizontalAdvance(characters.mid(i, 1));
            shaped->usable[c] = glyphs[i] != 0;
            alone = shaped->usable[c];
        }
        // Every pair as wide as its two characters: no kerning or joining that the
        // shaping would apply and the preshaped glyphs would not.
        for (const QChar a : characters)
            for (const QChar b : characters)
                if (alone && m_metrics.horizontalAdvance(QString(a) + b) !=
                                 shaped->advances[a.unicode()] + shaped->advances[b.unicode()])
                    alone = false;
        if (!alone) shaped.reset();
        found = m_preshaped.emplace(size, std::move(shaped)).first;
    }
    return found->second ? &*found->second : nullptr;
}

bool PainterSurface::preshapedRun(const Preshaped& shaped, const std::string& utf8, QList<quint32>* glyphs,
                                  QList<QPointF>* positions, qreal* width, qreal x) const {
    const qreal start = x;
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 128 || !shaped.usable[c]) return false;
        // A blank only moves on: a page gets no glyph for it (text extraction reads the gap).
        if (glyphs && c != ' ') {
            glyphs->append(shaped.glyphs[c]);
            positions->append(QPointF(x, 0));
        }
        x += shaped.advances[c];
    }
    *width = x - start;
    return true;
}

void PainterSurface::flushText() {
    if (m_held.glyphs.isEmpty()) return;
    QPainter* p = painter();
    p->setPen(m_held.color);
    QGlyphRun run;
    run.setRawFont(m_held.font->font);
    run.setGlyphIndexes(m_held.glyphs);
    run.setPositions(m_held.positions);
    p->drawGlyphRun(m_held.origin, run);
    m_held.glyphs.clear();
    m_held.positions.clear();
}

double PainterSurface::textWidth(const std::string& utf8) const {
    qreal width = 0;
    if (const Preshaped* shaped = preshaped();
        shaped && preshapedRun(*shaped, utf8, nullptr, nullptr, &width))
        return deviceToTwipsX(width);
    return deviceToTwipsX(m_metrics.horizontalAdvance(QString::fromStdString(utf8)));
}

double PainterSurface::lineHeight() const {
    return deviceToTwipsY(m_metrics.height());
}

double PainterSurface::averageCharWidth() const {
    return deviceToTwipsX(m_metrics.averageCharWidth());
}

void PainterSurface::preparePen(QPainter* p, Color color) const {
    QPen pen(toQColor(color));
    pen.setWidth(penWidth());
    pen.setStyle(penStyle() == PenStyle::Dotted ? Qt::DotLine : Qt::SolidLine);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
}

void PainterSurface::drawClear() {
    flushText();
    QPainter* p = painter();
    p->fillRect(QRectF(QPointF(0, 0), toDevice(m_size.width(), m_size.height())), m_background);
    drawn();
}

QPointF PainterSurface::textOrigin(double x, double y) const {
    return toDevice(x, y) + QPointF(0, m_metrics.ascent());
}

void PainterSurface::drawText(double x, double y, const std::string& utf8) {
    if (const Preshaped* shaped = preshaped()) {
        const QPointF origin = textOrigin(x, y);
        const QColor color = toQColor(foreColor());
        if (!m_held.glyphs.isEmpty() &&
            (m_held.font != shaped || m_held.color != color || m_held.origin.y() != origin.y()))
            flushText();
        const qsizetype held = m_held.glyphs.size();
        if (held == 0) {
            m_held.font = shaped;
            m_held.color = color;
            m_held.origin = origin;
        }
        qreal width = 0;
        if (preshapedRun(*shaped, utf8, &m_held.glyphs, &m_held.positions, &width,
                         origin.x() - m_held.origin.x())) {
            drawn();
            return;
        }
        // Not all numbers: what it added goes, and the text is shaped as it stands.
        m_held.glyphs.resize(held);
        m_held.positions.resize(held);
    }
    flushText();
    QPainter* p = painter();
    p->setFont(deviceFont());
    p->setPen(toQColor(foreColor()));
    p->drawText(textOrigin(x, y), QString::fromStdString(utf8));
    drawn();
}

void PainterSurface::drawLine(double x1, double y1, double x2, double y2, Color color) {
    flushText();
    QPainter* p = painter();
    preparePen(p, color);
    p->drawLine(toDevice(x1, y1), toDevice(x2, y2));
    drawn();
}

void PainterSurface::drawRectangle(double x1, double y1, double x2, double y2, Color color) {
    flushText();
    QPainter* p = painter();
    preparePen(p, color);
    p->drawRect(QRectF(toDevice(x1, y1), toDevice(x2, y2)).normalized());
    drawn();
}

void PainterSurface::drawFill(double x1, double y1, double x2, double y2, Color color) {
    flushText();
    QPainter* p = painter();
    p->fillRect(QRectF(toDevice(x1, y1), toDevice(x2, y2)).normalized(), toQColor(color));
    drawn();
}

void PainterSurface::drawNewPage() {
    flushText();
    QPainter* p = painter();
    if (auto* paged = dynamic_cast<QPagedPaintDevice*>(p->device())) paged->newPage();
}

} // namespace keln
