#include "curves/ColumnReducer.h"

#include <cmath>

namespace keln {

void ColumnReducer::reset() {
    m_open = false;
    m_hasEntry = false;
}

void ColumnReducer::startColumn(double x, std::int64_t column, double y, bool connect) {
    if (m_open) drawOpenColumn();
    m_hasEntry = m_open && connect;
    m_entryX = m_lastX;
    m_entryY = m_lastY;
    m_open = true;
    m_column = column;
    m_firstX = m_lastX = x;
    m_firstY = m_lastY = m_minY = m_maxY = y;
    m_entryDrawn = false;
    m_spanDrawn = false;
}

void ColumnReducer::flush() {
    if (m_open) drawOpenColumn();
}

void ColumnReducer::drawOpenColumn() {
    if (!m_clip) return drawColumnLines();
    const std::optional<ClipRect> surfaceClip = m_surface->clip();
    m_surface->setClip(m_clip);
    drawColumnLines();
    m_surface->setClip(surfaceClip);
}

void ColumnReducer::drawColumnLines() {
    if (m_hasEntry && !m_entryDrawn) {
        m_surface->line(m_entryX, m_entryY, m_firstX, m_firstY, m_color);
        m_entryDrawn = true;
    }
    const bool grown = !m_spanDrawn || m_minY < m_drawnMinY || m_maxY > m_drawnMaxY || m_lastX > m_drawnLastX;
    if (!grown) return;
    if (m_maxY > m_minY)
        m_surface->line(m_firstX, m_minY, m_firstX, m_maxY, m_color);
    else if (m_lastX > m_firstX)
        m_surface->line(m_firstX, m_minY, m_lastX, m_minY, m_color); // a flat run inside the column
    m_spanDrawn = true;
    m_drawnMinY = m_minY;
    m_drawnMaxY = m_maxY;
    m_drawnLastX = m_lastX;
}

} // namespace keln
