#include "platform/qt/PictureBox.h"

#include <QPaintEvent>

#include <utility>

namespace keln {

namespace {
QSizeF twipsOf(const QWidget* widget) {
    return QSizeF(widget->width() * 1440.0 / widget->logicalDpiX(),
                  widget->height() * 1440.0 / widget->logicalDpiY());
}
} // namespace

// Paints into the box's image, opening a painter on it on demand; the painter is
// closed before the image is shown.
class PictureBox::Surface : public PainterSurface {
public:
    explicit Surface(PictureBox* box)
        : PainterSurface(nullptr, twipsOf(box), box->logicalDpiX(), box->logicalDpiY(), box->m_background),
          m_box(box) {
        setFontFamily(box->font().family());
    }
    void follow() { resize(twipsOf(m_box)); }

protected:
    QPainter* painter() override {
        m_box->matchDevice();
        if (!m_box->m_painter.isActive()) {
            m_box->m_painter.begin(&m_box->m_image);
            m_box->m_painter.setRenderHint(QPainter::TextAntialiasing);
        }
        return &m_box->m_painter;
    }
    void drawn() override {
        m_box->m_ownDrawingPending = true;
        m_box->update();
    }
    void drawClear() override {
        m_box->m_texts.clear();
        m_box->m_printed.clear();
        PainterSurface::drawClear();
    }
    void drawText(double x, double y, const std::string& utf8) override {
        m_box->m_texts << QString::fromStdString(utf8);
        m_box->m_printed.append({m_box->m_texts.back(), deviceFont(), textOrigin(x, y)});
        PainterSurface::drawText(x, y, utf8);
    }

private:
    PictureBox* m_box;
};

PictureBox::PictureBox(QWidget* parent, QColor background)
    : QWidget(parent), m_background(background), m_image(1, 1, QImage::Format_RGB32) {
    m_image.fill(m_background);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_surface = std::make_unique<Surface>(this);
}

PictureBox::~PictureBox() {
    endPainting();
}

DrawingSurface& PictureBox::surface() {
    return *m_surface;
}

QImage PictureBox::image() {
    endPainting();
    matchDevice();
    return m_image;
}

void PictureBox::endPainting() {
    if (m_painter.isActive()) m_painter.end();
}

// The image has the box's size in device pixels, so that text and lines are drawn
// sharp on a high-resolution screen; the surface keeps working in logical pixels. It
// follows the box's size also while the box is hidden: a hidden box gets its resize event
// only when shown, but is drawn on before that (curves of boxes not on view).
void PictureBox::matchDevice() {
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size().expandedTo(QSize(1, 1))) * ratio).toSize();
    if (m_image.size() == pixels && m_image.devicePixelRatio() == ratio) return;
    endPainting();
    QImage grown(pixels, QImage::Format_RGB32);
    grown.setDevicePixelRatio(ratio);
    grown.fill(m_background);
    QPainter copy(&grown);
    copy.drawImage(QPointF(0, 0), m_image);
    copy.end();
    m_image = grown;
    m_surface->follow();
}

void PictureBox::resizeEvent(QResizeEvent*) {
    matchDevice();
}

void PictureBox::paintEvent(QPaintEvent* event) {
    if (!std::exchange(m_ownDrawingPending, false)) Q_EMIT repaintRequested();
    endPainting();
    matchDevice();
    QPainter p(this);
    const qreal ratio = m_image.devicePixelRatio();
    const QRectF area = event->rect();
    p.drawImage(area, m_image, QRectF(area.topLeft() * ratio, area.size() * ratio));
}

} // namespace keln
