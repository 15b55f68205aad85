#pragma once

#include <QListWidget>

namespace keln {

// A list box whose rows are chosen by the user only: a click on a row (also on the row
// already chosen), a key that moves to another row, or Enter or Space on the current
// one. Qt makes a row current by itself when the list gets the keyboard focus; that
// row is marked but not chosen.
class ListBox : public QListWidget {
    Q_OBJECT
public:
    explicit ListBox(QWidget* parent = nullptr);

Q_SIGNALS:
    void rowChosen(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace keln
