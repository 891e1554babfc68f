#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace qf::twips {

// Twips are 1/1440 inch; at the common 96 dots per inch, 15 twips make a pixel.
inline constexpr double PerInch = 1440.0;

// The logical dots per inch of the screen the widget is on (or the primary one).
double dpi(const QWidget *widget = nullptr);

int toPixels(double twips, double dpi);
double fromPixels(int pixels, double dpi);

QPoint toPixels(QPoint twips, double dpi);
QSize toPixels(QSize twips, double dpi);
QRect toPixels(QRect twips, double dpi);

// Places a top-level window by its outer size (frame included), in twips.
void setOuterGeometry(QWidget *window, QRect twipsRect);
// The outer size of a top-level window in twips.
QSizeF outerSize(const QWidget *window);

} // namespace qf::twips
