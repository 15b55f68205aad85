/*
 * Converts twips to whole pixels with the primary screen's logical DPI, each axis with its own,
 * rounding to the nearest pixel.
 */
#include "platform/qt/Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace keln {

namespace {
double screenDpi(bool horizontal) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen, 96 DPI is assumed: 1440 twips give 96 pixels, and 15 twips give one.
    if (!screen) return 96.0;
    return horizontal ? screen->logicalDotsPerInchX() : screen->logicalDotsPerInchY();
}
} // namespace

int twipsToPixelsX(double twips) {
    // For example, 100 twips at 96 DPI are 6.67 pixels, which rounds to 7.
    return static_cast<int>(std::lround(twips * screenDpi(true) / 1440.0));
}
int twipsToPixelsY(double twips) {
    return static_cast<int>(std::lround(twips * screenDpi(false) / 1440.0));
}

QRect twipsRect(double left, double top, double width, double height) {
    return QRect(twipsToPixelsX(left), twipsToPixelsY(top), twipsToPixelsX(width), twipsToPixelsY(height));
}

void placeInTwips(QWidget* widget, double left, double top, double width, double height) {
    widget->setGeometry(twipsRect(left, top, width, height));
}

} // namespace keln
