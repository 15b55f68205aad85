#pragma once

class QFont;
class QLineEdit;

namespace keln {

// Keeps a text box's whole text in view. Whenever its text changes (typed, or set by
// the program) or the box is resized, the box's font is made as much smaller than the
// font it had when this was called as the text needs, and it goes back up when the text
// is short again. Call it after the box has its font and its size. A text too long even
// for the smallest font scrolls as in any text box.
void keepTextWhole(QLineEdit* edit);

// The dialogs' Song typeface at a size in points, with a CJK font that is installed
// where Song is not.
QFont songFont(double points);

} // namespace keln
