#pragma once

#include <QPoint>

class QGroupBox;
class QWidget;

namespace keln {

// Fitting layouts given in twips to the real window system: its fonts, its frames and
// its screens.

// Moves the frame's contents down, all by the same amount, as far as needed to clear the
// frame's caption, so the first row of controls does not lie on the caption or the top
// border. Room is kept for a caption also when the frame has none yet. Call it once the
// frame has its font, caption and children.
void keepBelowCaption(QGroupBox* frame);

// Moves a top-level window so that its frame's top left corner is at topLeft, or as near
// to it as keeps the whole window on the available area of its screen (a window larger
// than that area keeps its top left corner on it). Call it again after showing a window
// for the first time: only then does the window system know its frame.
void placeWindow(QWidget* window, QPoint topLeft);

// The same for the place the window has now.
void keepOnScreen(QWidget* window);

} // namespace keln
