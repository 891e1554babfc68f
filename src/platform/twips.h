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
// On a window's first normal show: once a window manager has added its frame,
// places the window again so that its outer size is the designed one. Call
// from showEvent; settled keeps it to once per window.
void settleOuterGeometry(QWidget *window, QRect twipsRect, bool &settled);
// The outer size of a top-level window in twips.
QSizeF outerSize(const QWidget *window);

} // namespace qf::twips
