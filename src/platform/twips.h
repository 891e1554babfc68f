#pragma once

#include <QMargins>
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

// Places a top-level window by its outer geometry (frame included), in twips.
void setOuterGeometry(QWidget *window, QRect twipsRect);
// The frame a window manager puts around a top-level window, in pixels:
// as Qt knows it once the window is mapped, or, asked from showEvent on its
// first show, as the window manager announces it before the window is
// mapped. Nothing without a window manager.
QMargins frameMargins(QWidget *window);
// On a window's first normal show (call from showEvent; settled keeps it to
// once per window): places the window again so that it maps with the
// designed outer size once a window manager adds its frame, with no
// correction after it is on the screen.
void settleOuterGeometry(QWidget *window, QRect twipsRect, bool &settled);
// The outer size of a top-level window in twips, frame included as soon as
// the frame is known.
QSizeF outerSize(const QWidget *window);

} // namespace qf::twips
