#pragma once

#include "platform/DrawingSurface.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

namespace keln {

// Draws a polyline of any number of points at a few lines per device pixel column.
// Points falling into one column keep its first and last point and its lowest and
// highest y; the column is drawn as the line from the previous column's last point to
// its first point plus the span between its extremes. That lights the same pixels as
// drawing every segment, spikes included. A point that does not connect (a gap in the
// curve) starts a new run, also within a column. With a clip rectangle, the curve is
// drawn only within it (its box).
class ColumnReducer {
public:
    ColumnReducer() = default;
    ColumnReducer(DrawingSurface* surface, Color color, std::optional<ClipRect> clip = std::nullopt)
        : m_surface(surface), m_color(color), m_pixelWidth(surface->pixelWidth()), m_clip(clip) {}

    // A new curve: no previous point.
    void reset();
    // The next point; with connect, the segment from the previous point belongs to the curve.
    void add(double x, double y, bool connect) { add(x, columnOf(x), y, connect); }
    // The same with the point's pixel column already worked out, once for curves whose
    // surfaces have the same pixel width.
    void add(double x, std::int64_t column, double y, bool connect) {
        if (m_open && connect && column == m_column) {
            m_lastX = x;
            m_lastY = y;
            // Without branches, which a noisy curve mispredicts; a NaN leaves both as they are.
            m_minY = std::min(m_minY, y); // y < m_minY ? y : m_minY
            m_maxY = std::max(m_maxY, y); // m_maxY < y ? y : m_maxY
            return;
        }
        startColumn(x, column, y, connect);
    }
    std::int64_t columnOf(double x) const { return static_cast<std::int64_t>(std::floor(x / m_pixelWidth)); }
    double pixelWidth() const { return m_pixelWidth; }
    // Draws what has arrived so far; the open column may still grow.
    void flush();

private:
    // A point that starts a column or a run: what is open is drawn first.
    void startColumn(double x, std::int64_t column, double y, bool connect);
    void drawOpenColumn();
    void drawColumnLines();

    DrawingSurface* m_surface = nullptr;
    Color m_color = kBlack;
    double m_pixelWidth = 15; // twips
    std::optional<ClipRect> m_clip;

    bool m_open = false; // a previous point exists
    std::int64_t m_column = 0;
    double m_firstX = 0, m_firstY = 0, m_lastX = 0, m_lastY = 0, m_minY = 0, m_maxY = 0;
    bool m_hasEntry = false; // the column's first point connects to the previous column
    double m_entryX = 0, m_entryY = 0;
    // What of the open column is already drawn.
    bool m_entryDrawn = false;
    bool m_spanDrawn = false;
    double m_drawnMinY = 0, m_drawnMaxY = 0, m_drawnLastX = 0;
};

} // namespace keln
