#include "platform/qt/ListBox.h"

#include <QKeyEvent>

namespace keln {

ListBox::ListBox(QWidget* parent) : QListWidget(parent) {
    connect(this, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { Q_EMIT rowChosen(row(item)); });
}

void ListBox::keyPressEvent(QKeyEvent* event) {
    const int before = currentRow();
    QListWidget::keyPressEvent(event);
    const int key = event->key();
    const bool choose = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
    if (currentRow() >= 0 && (choose || currentRow() != before)) Q_EMIT rowChosen(currentRow());
}

} // namespace keln
