#pragma once

#include <QWidget>

#include <optional>

namespace keln {

// Lies over the cumulative box on view: draws the two cursors as thin vertical lines
// without touching the box's drawing, and turns the pointer into cursor places and
// stretches. A click sets A, Shift+click B; a drag with the left button shows a band
// and hands over the stretch under it; Ctrl+drag or the middle button pans, the wheel
// zooms, a double-click picks the sample. Places are in box twips, as the curve is drawn.
class CursorOverlay : public QWidget {
    Q_OBJECT
public:
    explicit CursorOverlay(QWidget* parent = nullptr);

    // Twips across the width of the box, for the mapping of clicks and lines.
    void setBoxWidthTwips(double twips) { m_widthTwips = twips; }
    void setCursors(std::optional<double> aTwips, std::optional<double> bTwips);
    // Where a cursor line is drawn, in the overlay's pixels (for tests and hit checks).
    std::optional<int> pixelOf(std::optional<double> twips) const;
    // The band being dragged, in pixels (for tests).
    std::optional<std::pair<int, int>> band() const;

Q_SIGNALS:
    void clicked(double xTwips, bool second);
    void bandChosen(double x1Twips, double x2Twips);
    // Dragged to pan: the place under the pointer moved by dxTwips.
    void panned(double dxTwips);
    // Wheel turned by steps (positive: away from the user, zoom in) at a place.
    void wheeled(double xTwips, double steps);
    void doubleClicked(double xTwips);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    double twipsOf(double pixel) const { return width() > 0 ? pixel * m_widthTwips / width() : 0; }
    enum class Drag { None, Pending, Band, Pan };

    double m_widthTwips = 1;
    std::optional<double> m_a;
    std::optional<double> m_b;
    Drag m_drag = Drag::None;
    bool m_second = false;
    double m_pressX = 0, m_lastX = 0;
};

} // namespace keln
