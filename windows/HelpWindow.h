#pragma once

#include <QPoint>
#include <QWidget>

class QTextBrowser;

namespace keln {

// The help window: the usage notes, read only. It stays where the program placed it.
class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent = nullptr);

    // The window's one position, or the nearest that keeps it on the screen; a move by
    // the user is undone.
    void placeAt(int left, int top);
    QTextBrowser* document() const { return m_notes; }

protected:
    void moveEvent(QMoveEvent* event) override;

private:
    QTextBrowser* m_notes = nullptr;
    QPoint m_place;
    bool m_placed = false;
};

} // namespace keln
