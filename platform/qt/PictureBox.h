#pragma once

#include "platform/qt/PainterSurface.h"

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
    // What the box shows now, for tests and screenshots, at the screen's device pixel
    // ratio.
    QImage image();
    // The texts printed since the box was last cleared, in order.
    const QStringList& texts() const { return m_texts; }
    // The same with the font each was drawn in and its baseline origin (logical pixels),
    // so a test can draw it again without the box around it.
    struct PrintedText {
        QString text;
        QFont font;
        QPointF origin;
    };
    const QList<PrintedText>& printed() const { return m_printed; }

Q_SIGNALS:
    // The window system wants the box drawn again (it was uncovered, say); a repaint
    // that the box's own drawing asked for is not one. The owner may draw anew.
    void repaintRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Surface;
    void endPainting();
    void matchDevice();

    QColor m_background;
    QImage m_image;
    QStringList m_texts;
    QList<PrintedText> m_printed;
    bool m_ownDrawingPending = false; // the next paint shows the box's own drawing
    QPainter m_painter;
    std::unique_ptr<Surface> m_surface;
};

} // namespace keln
