#pragma once

#include <QRect>

class QWidget;

namespace keln {

// Screen geometry is given in twips (1440 per inch); these convert with the screen's
// logical resolution (15 twips per pixel at 96 DPI).
int twipsToPixelsX(double twips);
int twipsToPixelsY(double twips);
QRect twipsRect(double left, double top, double width, double height);
void placeInTwips(QWidget* widget, double left, double top, double width, double height);

} // namespace keln
