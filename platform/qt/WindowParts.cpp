/*
 * Builds the program's windows. setUpWindow sets a window's name, caption and frame flags and
 * installs a key filter once per application. The add functions create a control, name it, give it
 * the Song font and place it in twips. The filter sees the key events of every widget: it lets a
 * window's enabled shortcut win over the focused control and turns Enter on a focused push button
 * into a click.
 */
#include "platform/qt/WindowParts.h"

#include "platform/qt/TextFit.h"
#include "platform/qt/Twips.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPalette>
#include <QPushButton>

#include <algorithm>

namespace keln {

namespace {

// An empty name leaves the control unnamed, and points of zero or less leave the font it inherits
// from its parent.
template <class Control> Control* placed(Control* control, const QString& name, TwipsBox at, double points) {
    if (!name.isEmpty()) control->setObjectName(name);
    if (points > 0) control->setFont(songFont(points));
    placeInTwips(control, at.left, at.top, at.width, at.height);
    return control;
}

// Keys as the users' platform has them, in every window of the program. A window's
// shortcut wins over a text box that would take the same keys (Ctrl+E moves a line
// edit's cursor to its end), and Enter presses the button that has the focus.
class WindowKeys : public QObject {
public:
    using QObject::QObject;

    static void installOnce() {
        const QString name = QStringLiteral("WindowKeys");
        // The filter is found by its object name among the application's direct children, so
        // setUpWindow may run for every window and the filter is still installed only once; with
        // no application, nothing is installed.
        if (!qApp || qApp->findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) return;
        auto* keys = new WindowKeys(qApp);
        keys->setObjectName(name);
        qApp->installEventFilter(keys);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::ShortcutOverride)
            return leaveToWindow(widget, static_cast<QKeyEvent*>(event));
        if (event->type() == QEvent::KeyPress)
            return pressFocusedButton(widget, static_cast<QKeyEvent*>(event));
        return false;
    }

private:
    // Left unaccepted, the override lets the window's shortcut run instead of the control.
    static bool leaveToWindow(QWidget* widget, QKeyEvent* key) {
        // Plain and shifted keys are left to the control, which types them; only combinations with
        // Ctrl, Alt or another modifier are matched against the window's actions.
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::ShiftModifier) return false;
        const QKeySequence pressed(key->keyCombination());
        const QList<QAction*> actions = widget->window()->findChildren<QAction*>();
        const bool taken = std::any_of(actions.begin(), actions.end(), [&](const QAction* a) {
            return a->isEnabled() && a->shortcutContext() != Qt::WidgetShortcut &&
                   a->shortcuts().contains(pressed);
        });
        if (!taken) return false;
        // Consuming the override event while leaving it unaccepted stops the focused widget from
        // claiming the key, so Qt then runs the matching action.
        key->ignore();
        return true;
    }

    static bool pressFocusedButton(QWidget* widget, QKeyEvent* key) {
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
        // The keypad's Enter carries KeypadModifier, which is masked off; any other modifier, or a
        // held key's repeats, leave the key alone, so one press gives one click.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || key->isAutoRepeat()) return false;
        auto* button = qobject_cast<QPushButton*>(widget);
        if (!button || !button->hasFocus() || !button->isEnabled() || !button->isVisible()) return false;
        button->click();
        return true;
    }
};

} // namespace

void setUpWindow(QWidget* window, const QString& name, const QString& caption, WindowFrame frame) {
    WindowKeys::installOnce();
    window->setObjectName(name);
    window->setWindowTitle(caption);
    const Qt::WindowFlags titled = Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    switch (frame) {
    case WindowFrame::FixedWindow:
        window->setWindowFlags(Qt::Window | titled | Qt::WindowSystemMenuHint |
                               Qt::MSWindowsFixedSizeDialogHint);
        // A fixed window returns here and is not deleted on close; both dialog kinds reach the
        // WA_DeleteOnClose below.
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
    // The frame is the outer size less the inner one: 8000 twips at 96 DPI are 533 pixels, and
    // with a 16-pixel frame the window gets 517.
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

QLineEdit* addWarningLine(QWidget* parent, const QString& name) {
    auto* line = new QLineEdit(parent);
    line->setObjectName(name);
    line->setReadOnly(true);
    line->setFrame(false);
    line->setFocusPolicy(Qt::NoFocus);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Text, Qt::red);
    // With no frame and the window's colour as its background, the read-only line looks like a
    // label while its text stays selectable.
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    line->setPalette(palette);
    // It is called with the line's current font, so that is the largest size the text goes back up
    // to.
    keepTextWhole(line);
    return line;
}

} // namespace keln
