#pragma once

#include "platform/DrawingSurface.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QSizeF>

#include <array>
#include <map>
#include <optional>

class QPainter;

namespace keln {

// A drawing surface on a QPainter: a picture box, the printer or a PDF page. Twips are
// converted with the device's resolution.
class PainterSurface : public DrawingSurface {
public:
    // dpiX and dpiY are the device's dots per inch; size is the drawable area in twips.
    PainterSurface(QPainter* painter, QSizeF sizeTwips, double dpiX, double dpiY,
                   QColor background = Qt::white);

    double width() const override { return m_size.width(); }
    double height() const override { return m_size.height(); }
    double pixelWidth() const override { return 1440.0 / m_dpiX; }
    double textWidth(const std::string& utf8) const override;
    double lineHeight() const override;
    double averageCharWidth() const override;

    void setFontFamily(const QString& family);
    QFont font() const { return m_font; }

    // Numbers are set from glyphs shaped once per font size instead of being shaped
    // each time: a listing prints ten of them a row. Only where the font sets each of
    // their characters alone (no kerning between them), so the result is the same.
    // Numbers so set on one baseline go out together as one glyph run (a listing's row
    // is one text object of a PDF page, not ten): flushText() draws what is held, as
    // every other drawing operation does first; the owner calls it before ending the
    // painter.
    void setPreshapedNumbers(bool on) { m_preshapedNumbers = on; }
    void flushText();

protected:
    // The painter to draw with; a picture box opens one on its image on demand.
    virtual QPainter* painter() { return m_painter; }
    // Called after every drawing operation (a picture box schedules a repaint).
    virtual void drawn() {}
    void resize(QSizeF sizeTwips) { m_size = sizeTwips; }

    void drawClear() override;
    void drawText(double x, double y, const std::string& utf8) override;
    void drawLine(double x1, double y1, double x2, double y2, Color color) override;
    void drawRectangle(double x1, double y1, double x2, double y2, Color color) override;
    void drawFill(double x1, double y1, double x2, double y2, Color color) override;
    void fontSizeChanged() override;
    // Where drawText puts a text's baseline origin, and in which font, in device pixels.
    QPointF textOrigin(double x, double y) const;
    const QFont& deviceFont() const { return m_deviceFont; }
    void drawNewPage() override;

private:
    QPointF toDevice(double x, double y) const;
    void preparePen(QPainter* p, Color color) const;
    void fontChanged();
    // The glyphs of the number characters in the current font; nothing when the
    // font does not set them alone or preshaped numbers are off.
    struct Preshaped {
        QRawFont font;
        std::array<quint32, 128> glyphs{};
        std::array<qreal, 128> advances{}; // device pixels
        std::array<bool, 128> usable{};
    };
    const Preshaped* preshaped() const;
    // The text's glyphs and width in device pixels, when every character has a
    // preshaped glyph.
    // The glyphs are placed from x on.
    bool preshapedRun(const Preshaped& shaped, const std::string& utf8, QList<quint32>* glyphs,
                      QList<QPointF>* positions, qreal* width, qreal x = 0) const;
    double deviceToTwipsX(double px) const { return px * 1440.0 / m_dpiX; }
    double deviceToTwipsY(double px) const { return px * 1440.0 / m_dpiY; }

    QPainter* m_painter;
    QSizeF m_size;
    double m_dpiX;
    double m_dpiY;
    QColor m_background;
    QFont m_font;
    // deviceFont() and its metrics, made again only when the font changes: a listing
    // measures and prints ten numbers a row.
    QFont m_deviceFont;
    QFontMetricsF m_metrics{m_deviceFont};
    bool m_preshapedNumbers = false;
    // By the device font's pixel size; empty entries where the font cannot.
    mutable std::map<int, std::optional<Preshaped>> m_preshaped;
    // Preshaped numbers not yet drawn: on one baseline, in one font and colour, placed
    // from the first one's origin.
    struct HeldText {
        const Preshaped* font = nullptr;
        QColor color;
        QPointF origin;
        QList<quint32> glyphs;
        QList<QPointF> positions;
    };
    HeldText m_held;
};

QColor toQColor(Color color);

} // namespace keln
