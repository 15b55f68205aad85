#pragma once

#include <QString>

class QGroupBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QPushButton;
class QWidget;

namespace keln {

// What every window of the program is made of: its kind of frame, its size fixed in
// twips, and the controls of its client area named and placed in twips.

enum class WindowFrame {
    FixedWindow,    // a main window of fixed size: caption, system menu, close button
    FixedDialog,    // a dialog of fixed size: caption and close button
    SizeableDialog, // a dialog the user sizes and maximises
};

// The window's object name (tests find windows by it), caption and frame. Dialogs are
// discarded when closed. In every window the window's shortcuts work wherever the focus
// is, and Enter presses the focused button, as Space does.
void setUpWindow(QWidget* window, const QString& name, const QString& caption, WindowFrame frame);

// A main window's client area, fixed in twips, as its central widget.
QWidget* fixedClientArea(QMainWindow* window, double widthTwips, double heightTwips);

// The window's outer size fixed in twips: what the window system's frame takes comes off
// the client area. Call it again once shown, when the frame is known.
void fixOuterSize(QWidget* window, double widthTwips, double heightTwips);

// A control's place in its parent, in twips.
struct TwipsBox {
    double left, top, width, height;
};

// Controls of a client area: named (where a name is given) for the tests, placed in
// twips, in the Song font of `points` where given (else the parent's font).
QGroupBox* addFrame(QWidget* parent, const QString& name, const QString& caption, TwipsBox at,
                    double points = 0);
QLabel* addLabel(QWidget* parent, const QString& name, const QString& text, TwipsBox at, double points = 0);
QPushButton* addButton(QWidget* parent, const QString& name, const QString& caption, TwipsBox at,
                       double points = 0);
QLineEdit* addTextBox(QWidget* parent, const QString& name, const QString& text, TwipsBox at,
                      double points = 0);

// A line of warnings in red on the window's own colour, named, for the caller to place:
// read-only rather than a label, so that its text can be copied, and kept whole
// (keepTextWhole) by a smaller font when several warnings show at once.
QLineEdit* addWarningLine(QWidget* parent, const QString& name);

} // namespace keln
