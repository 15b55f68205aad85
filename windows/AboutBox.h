#pragma once

#include <QDialog>

namespace keln {

// The About box: product, version and where the program's source and issue tracker live.
class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace keln
