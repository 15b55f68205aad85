#include "platform/PictureBox.h"

#include <QPaintEvent>

namespace keln {

namespace {
QSizeF twipsOf(const QWidget* widget) {
    return QSizeF(widget->width() * 1440.0 / widget->logicalDpiX(), widget->height() * 1440.0 / widget->logicalDpiY());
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
        if (m_box->m_image.size() != m_box->size().expandedTo(QSize(1, 1)))
            m_box->fitImage();
        if (!m_box->m_painter.isActive()) {
            m_box->m_painter.begin(&m_box->m_image);
            m_box->m_painter.setRenderHint(QPainter::TextAntialiasing);
        }
        return &m_box->m_painter;
    }
    void drawn() override { m_box->update(); }
    void drawClear() override {
        m_box->m_texts.clear();
        PainterSurface::drawClear();
    }
    void drawText(double x, double y, const std::string& utf8) override {
        m_box->m_texts << QString::fromStdString(utf8);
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

PictureBox::~PictureBox() { endPainting(); }

DrawingSurface& PictureBox::surface() { return *m_surface; }

QImage PictureBox::image() {
    endPainting();
    return m_image;
}

void PictureBox::endPainting() {
    if (m_painter.isActive())
        m_painter.end();
}

void PictureBox::resizeEvent(QResizeEvent*) { fitImage(); }

void PictureBox::fitImage() {
    endPainting();
    QImage grown(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    grown.fill(m_background);
    QPainter copy(&grown);
    copy.drawImage(0, 0, m_image);
    copy.end();
    m_image = grown;
    m_surface->follow();
}

void PictureBox::paintEvent(QPaintEvent* event) {
    endPainting();
    QPainter p(this);
    p.drawImage(event->rect(), m_image, event->rect());
}

} // namespace keln
