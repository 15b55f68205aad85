#pragma once

#include "platform/DrawingSurface.h"

#include <QColor>
#include <QFont>
#include <QSizeF>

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
    QFont deviceFont() const;
    void drawNewPage() override;

private:
    QPointF toDevice(double x, double y) const;
    void preparePen(QPainter* p, Color color) const;
    double deviceToTwipsX(double px) const { return px * 1440.0 / m_dpiX; }
    double deviceToTwipsY(double px) const { return px * 1440.0 / m_dpiY; }

    QPainter* m_painter;
    QSizeF m_size;
    double m_dpiX;
    double m_dpiY;
    QColor m_background;
    QFont m_font;
};

QColor toQColor(Color color);

} // namespace keln
