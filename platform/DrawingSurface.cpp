#include "platform/DrawingSurface.h"

#include "base/NumberText.h"

#include <algorithm>
#include <cmath>

namespace keln {

void DrawingSurface::clear() {
    drawClear();
    m_x = 0;
    m_y = 0;
}

void DrawingSurface::print(std::initializer_list<PrintItem> items, bool endLine) {
    for (const PrintItem& item : items) {
        if (item.kind() == PrintItem::Kind::Column) {
            const double columnX = (item.columnNumber() - 1) * averageCharWidth();
            if (m_x > columnX)
                m_y += lineHeight();
            m_x = columnX;
            continue;
        }
        const std::string text = item.kind() == PrintItem::Kind::Text
                                     ? item.text()
                                     : formatPrinted(static_cast<float>(item.number()));
        if (m_visible)
            drawText(m_x, m_y, text);
        m_x += textWidth(text);
    }
    if (endLine) {
        m_x = 0;
        m_y += lineHeight();
    }
}

std::vector<std::string> DrawingSurface::wrapLines(const std::string& utf8, double room,
                                                   std::string_view breakAfter) const {
    std::vector<std::string> lines;
    std::size_t start = 0, fitEnd = 0, breakEnd = 0;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        std::size_t next = pos + 1;
        while (next < utf8.size() && (static_cast<unsigned char>(utf8[next]) & 0xC0) == 0x80)
            ++next;
        if (fitEnd > start && textWidth(utf8.substr(start, next - start)) > room) {
            const std::size_t end = breakEnd > start ? breakEnd : fitEnd;
            lines.push_back(utf8.substr(start, end - start));
            start = end;
            breakEnd = start;
            continue; // the same character again, on the new line
        }
        if (breakAfter.find(std::string_view(utf8).substr(pos, next - pos)) != std::string_view::npos)
            breakEnd = next;
        fitEnd = next;
        pos = next;
    }
    lines.push_back(utf8.substr(start));
    return lines;
}

void DrawingSurface::printWrapped(int column, const std::string& utf8, std::string_view breakAfter) {
    const double x = (column - 1) * averageCharWidth();
    for (const std::string& line : wrapLines(utf8, width() - x, breakAfter))
        print({PrintItem::column(column), line});
}

double DrawingSurface::printFitted(const std::string& text) {
    const double roomX = width() - m_x;
    const double roomY = height() - m_y;
    const std::string ink = text.substr(0, text.find_last_not_of(' ') + 1);
    const double wanted = m_fontSize;
    double size = wanted;
    // Metrics do not scale exactly with the size (a screen font has whole pixels), so
    // the proportional guess is checked and stepped down until the text fits.
    for (int step = 0; step < 64; ++step) {
        const double textW = textWidth(ink);
        const double textH = lineHeight();
        if ((textW <= roomX && textH <= roomY) || size <= kSmallestFittedFont) break;
        const double scale =
            std::min({roomX > 0 ? roomX / textW : 0.5, roomY > 0 ? roomY / textH : 0.5, 0.97});
        size = std::max(kSmallestFittedFont, size * scale);
        setFontSize(size);
    }
    print({text});
    if (size != wanted) setFontSize(wanted);
    return size;
}

bool clipLine(const ClipRect& clip, double& x1, double& y1, double& x2, double& y2) {
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return false;
    // Liang-Barsky: the line as x1 + t dx, y1 + t dy for t in [0, 1], narrowed edge by edge.
    const double dx = x2 - x1, dy = y2 - y1;
    if (!std::isfinite(dx) || !std::isfinite(dy)) return false;
    double t0 = 0, t1 = 1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x1 - clip.left, clip.right - x1, y1 - clip.top, clip.bottom - y1};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0) {
            if (t > t1) return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0) return false;
            t1 = std::min(t1, t);
        }
    }
    const double ax = x1, ay = y1;
    if (t1 < 1) {
        x2 = ax + t1 * dx;
        y2 = ay + t1 * dy;
    }
    if (t0 > 0) {
        x1 = ax + t0 * dx;
        y1 = ay + t0 * dy;
    }
    // The ends computed on an edge may miss it by a rounding.
    for (double* x : {&x1, &x2})
        *x = std::clamp(*x, clip.left, clip.right);
    for (double* y : {&y1, &y2})
        *y = std::clamp(*y, clip.top, clip.bottom);
    return true;
}

void DrawingSurface::line(double x1, double y1, double x2, double y2, std::optional<Color> color) {
    double cx1 = x1, cy1 = y1, cx2 = x2, cy2 = y2;
    if (m_visible && (!m_clip || clipLine(*m_clip, cx1, cy1, cx2, cy2)))
        drawLine(cx1, cy1, cx2, cy2, color.value_or(m_foreColor));
    m_x = x2;
    m_y = y2;
}

void DrawingSurface::rectangle(double x1, double y1, double x2, double y2, std::optional<Color> color) {
    if (m_visible)
        drawRectangle(x1, y1, x2, y2, color.value_or(m_foreColor));
    m_x = x2;
    m_y = y2;
}

void DrawingSurface::fill(double x1, double y1, double x2, double y2, Color color) {
    if (m_visible) drawFill(x1, y1, x2, y2, color);
}

void DrawingSurface::newPage() {
    drawNewPage();
    m_x = 0;
    m_y = 0;
    ++m_pageNumber;
}

void DrawingSurface::newDocumentPage() {
    newPage();
    m_pageNumber = 1;
}

void DrawingSurface::setFontSize(double points) {
    m_fontSize = points;
    fontSizeChanged();
}

} // namespace keln
