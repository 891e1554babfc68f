#include "platform/twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace qf::twips {

double dpi(const QWidget *widget)
{
    const QScreen *screen = widget ? widget->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchY() : 96.0;
}

int toPixels(double twips, double dpi)
{
    return static_cast<int>(std::lround(twips * dpi / PerInch));
}

double fromPixels(int pixels, double dpi)
{
    return pixels * PerInch / dpi;
}

QPoint toPixels(QPoint t, double d)
{
    return {toPixels(t.x(), d), toPixels(t.y(), d)};
}

QSize toPixels(QSize t, double d)
{
    return {toPixels(t.width(), d), toPixels(t.height(), d)};
}

QRect toPixels(QRect t, double d)
{
    return {toPixels(t.topLeft(), d), toPixels(t.size(), d)};
}

void setOuterGeometry(QWidget *window, QRect twipsRect)
{
    const double d = dpi(window);
    const QRect outer = toPixels(twipsRect, d);
    // The frame is known only once a window manager has decorated the window;
    // before that it counts as nothing.
    const QSize frameExtra = window->frameGeometry().size() - window->geometry().size();
    window->move(outer.topLeft());
    window->resize(outer.size() - frameExtra);
}

void settleOuterGeometry(QWidget *window, QRect twipsRect, bool &settled)
{
    if (settled || window->isMinimized() || window->isMaximized())
        return;
    settled = true;
    if (window->frameGeometry().size() != window->geometry().size())
        setOuterGeometry(window, twipsRect);
}

QSizeF outerSize(const QWidget *window)
{
    const double d = dpi(window);
    const QSize frame = window->frameGeometry().size();
    return {fromPixels(frame.width(), d), fromPixels(frame.height(), d)};
}

} // namespace qf::twips
