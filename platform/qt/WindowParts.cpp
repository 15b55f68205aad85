#include "platform/qt/WindowParts.h"

#include "platform/qt/TextFit.h"
#include "platform/qt/Twips.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>

namespace keln {

namespace {

template <class Control> Control* placed(Control* control, const QString& name, TwipsBox at, double points) {
    if (!name.isEmpty()) control->setObjectName(name);
    if (points > 0) control->setFont(songFont(points));
    placeInTwips(control, at.left, at.top, at.width, at.height);
    return control;
}

} // namespace

void setUpWindow(QWidget* window, const QString& name, const QString& caption, WindowFrame frame) {
    window->setObjectName(name);
    window->setWindowTitle(caption);
    const Qt::WindowFlags titled = Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    switch (frame) {
    case WindowFrame::FixedWindow:
        window->setWindowFlags(Qt::Window | titled | Qt::WindowSystemMenuHint |
                               Qt::MSWindowsFixedSizeDialogHint);
        return;
    case WindowFrame::FixedDialog:
        window->setWindowFlags(Qt::Dialog | titled | Qt::MSWindowsFixedSizeDialogHint);
        break;
    case WindowFrame::SizeableDialog:
        window->setWindowFlags(Qt::Dialog | titled | Qt::WindowMaximizeButtonHint);
        break;
    }
    window->setAttribute(Qt::WA_DeleteOnClose);
}

QWidget* fixedClientArea(QMainWindow* window, double widthTwips, double heightTwips) {
    auto* client = new QWidget(window);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(twipsToPixelsX(widthTwips), twipsToPixelsY(heightTwips));
    window->setCentralWidget(client);
    return client;
}

void fixOuterSize(QWidget* window, double widthTwips, double heightTwips) {
    const QSize frame = window->frameGeometry().size() - window->geometry().size();
    window->setFixedSize(twipsToPixelsX(widthTwips) - frame.width(),
                         twipsToPixelsY(heightTwips) - frame.height());
}

QGroupBox* addFrame(QWidget* parent, const QString& name, const QString& caption, TwipsBox at,
                    double points) {
    return placed(new QGroupBox(caption, parent), name, at, points);
}

QLabel* addLabel(QWidget* parent, const QString& name, const QString& text, TwipsBox at, double points) {
    return placed(new QLabel(text, parent), name, at, points);
}

QPushButton* addButton(QWidget* parent, const QString& name, const QString& caption, TwipsBox at,
                       double points) {
    return placed(new QPushButton(caption, parent), name, at, points);
}

QLineEdit* addTextBox(QWidget* parent, const QString& name, const QString& text, TwipsBox at, double points) {
    return placed(new QLineEdit(text, parent), name, at, points);
}

} // namespace keln
