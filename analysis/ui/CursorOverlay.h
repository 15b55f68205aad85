#pragma once

#include <QWidget>

#include <optional>

namespace keln {

// Lies over the cumulative box on view: draws the two cursors as thin vertical lines
// without touching the box's drawing, and turns clicks into cursor places (a click sets
// A, Shift+click sets B). Places are in box twips, as the curve is drawn.
class CursorOverlay : public QWidget {
    Q_OBJECT
public:
    explicit CursorOverlay(QWidget* parent = nullptr);

    // Twips across the width of the box, for the mapping of clicks and lines.
    void setBoxWidthTwips(double twips) { m_widthTwips = twips; }
    void setCursors(std::optional<double> aTwips, std::optional<double> bTwips);
    // Where a cursor line is drawn, in the overlay's pixels (for tests and hit checks).
    std::optional<int> pixelOf(std::optional<double> twips) const;

Q_SIGNALS:
    void clicked(double xTwips, bool second);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    double m_widthTwips = 1;
    std::optional<double> m_a;
    std::optional<double> m_b;
};

} // namespace keln
