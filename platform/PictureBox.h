#pragma once

#include "platform/PainterSurface.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <memory>

namespace keln {

// A picture box: a widget that is cleared, printed into and drawn on through its
// DrawingSurface and keeps its drawing until it is cleared (a repaint does not erase it).
class PictureBox : public QWidget {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr, QColor background = Qt::white);
    ~PictureBox() override;

    DrawingSurface& surface();
    // What the box shows now, for tests and screenshots.
    QImage image();
    // The texts printed since the box was last cleared, in order.
    const QStringList& texts() const { return m_texts; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Surface;
    void endPainting();
    // The image follows the box's size. A hidden box gets its resize event only when
    // shown, but is drawn on before that (curves of boxes not on view).
    void fitImage();

    QColor m_background;
    QImage m_image;
    QStringList m_texts;
    QPainter m_painter;
    std::unique_ptr<Surface> m_surface;
};

} // namespace keln
