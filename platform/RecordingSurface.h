#pragma once

#include "platform/DrawingSurface.h"

#include <string>
#include <vector>

namespace keln {

// A drawing surface that keeps every operation with its position, for tests and for
// comparing what two drawings contain. Metrics are fixed: a character is 10 twips per
// point of font size wide (a CJK character twice that), a line 24 twips per point high.
class RecordingSurface : public DrawingSurface {
public:
    struct Op {
        enum class Kind { Clear, Text, Line, Rectangle, Fill, NewPage };
        Kind kind = Kind::Clear;
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        std::string text;
        Color color = kBlack;
        int penWidth = 1;
        PenStyle penStyle = PenStyle::Solid;
        double fontSize = 0;
    };

    RecordingSurface(double widthTwips = 15000, double heightTwips = 15000)
        : m_width(widthTwips), m_height(heightTwips) {}

    double width() const override { return m_width; }
    double height() const override { return m_height; }
    // 15 twips, a pixel of a 96 DPI screen, unless a test sets another device.
    double pixelWidth() const override { return m_pixelWidth; }
    void setPixelWidth(double twips) { m_pixelWidth = twips; }
    double textWidth(const std::string& utf8) const override;
    double lineHeight() const override { return fontSize() * 24; }
    double averageCharWidth() const override { return fontSize() * 10; }

    const std::vector<Op>& ops() const { return m_ops; }
    // The texts printed since the last clear, in order.
    std::vector<std::string> texts() const;

protected:
    void drawClear() override;
    void drawText(double x, double y, const std::string& utf8) override;
    void drawLine(double x1, double y1, double x2, double y2, Color color) override;
    void drawRectangle(double x1, double y1, double x2, double y2, Color color) override;
    void drawFill(double x1, double y1, double x2, double y2, Color color) override;
    void drawNewPage() override;

private:
    Op makeOp(Op::Kind kind) const;
    double m_width;
    double m_height;
    double m_pixelWidth = 15;
    std::vector<Op> m_ops;
};

} // namespace keln
