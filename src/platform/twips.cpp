#include "platform/twips.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QThread>
#include <QVariant>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace qf::twips {

namespace {

// Where a window keeps the frame its window manager announced before the
// window was mapped, until Qt knows the frame itself.
const char *const kAnnouncedFrame = "qf_announcedFrame";

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    const auto cookie = xcb_intern_atom(connection, 0, std::strlen(name), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The 32-bit values of a window property; empty when it is not set.
std::vector<quint32> property(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t name,
                              xcb_atom_t type)
{
    const auto cookie = xcb_get_property(connection, 0, window, name, type, 0, 1024);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    if (!reply || reply->format != 32)
        return {};
    const auto *values = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
    return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

// The frame a window manager will put around the window, asked before the
// window is mapped (_NET_REQUEST_FRAME_EXTENTS), in the window's pixels.
// Nothing without X11, without a window manager, or from one that does not
// answer such a request.
std::optional<QMargins> askFrameExtents(QWidget *window)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection || !window->windowHandle())
        return std::nullopt;
    const xcb_window_t id = xcb_window_t(window->winId());
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;

    const xcb_atom_t supported = internAtom(connection, "_NET_SUPPORTED");
    const xcb_atom_t request = internAtom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = internAtom(connection, "_NET_FRAME_EXTENTS");
    const xcb_atom_t check = internAtom(connection, "_NET_SUPPORTING_WM_CHECK");
    if (property(connection, root, check, XCB_ATOM_WINDOW).empty())
        return std::nullopt; // no window manager
    const auto features = property(connection, root, supported, XCB_ATOM_ATOM);
    if (std::find(features.begin(), features.end(), request) == features.end())
        return std::nullopt;

    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = request;
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(connection);

    // The answer is a property on our window. Qt's event reader owns the
    // connection's events, so the property is read until it is there; a
    // window manager answers within milliseconds.
    const QDeadlineTimer deadline(500);
    do {
        const auto values = property(connection, id, extents, XCB_ATOM_CARDINAL);
        if (values.size() == 4) {
            const qreal ratio = window->devicePixelRatioF();
            return QMargins(qRound(values[0] / ratio), qRound(values[2] / ratio),
                            qRound(values[1] / ratio), qRound(values[3] / ratio));
        }
        QThread::msleep(2);
    } while (!deadline.hasExpired());
    return std::nullopt;
}

// The frame as Qt knows it (once the window is mapped in a frame), or as
// the window manager announced it before.
QMargins knownFrame(const QWidget *window)
{
    const QRect inner = window->geometry();
    const QRect outer = window->frameGeometry();
    if (inner.size() != outer.size()) {
        return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                outer.bottom() - inner.bottom()};
    }
    return window->property(kAnnouncedFrame).value<QMargins>();
}

QSize frameExtra(const QWidget *window)
{
    const QMargins frame = knownFrame(window);
    return {frame.left() + frame.right(), frame.top() + frame.bottom()};
}

} // namespace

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

QMargins frameMargins(QWidget *window)
{
    if (const QMargins known = knownFrame(window); !known.isNull())
        return known;
    // Asked once, between the window's creation and its mapping.
    const QWindow *handle = window->windowHandle();
    if (!handle || handle->isVisible() || window->property(kAnnouncedFrame).isValid())
        return {};
    const QMargins frame = askFrameExtents(window).value_or(QMargins());
    window->setProperty(kAnnouncedFrame, QVariant::fromValue(frame));
    return frame;
}

void setOuterGeometry(QWidget *window, QRect twipsRect)
{
    const QRect outer = toPixels(twipsRect, dpi(window));
    if (!window->testAttribute(Qt::WA_WState_Created)) {
        // Not made yet: Qt takes the position as the frame's.
        window->move(outer.topLeft());
        window->resize(outer.size() - frameExtra(window));
        return;
    }
    // Made: Qt places it by its inside.
    window->setGeometry(outer.marginsRemoved(knownFrame(window)));
}

void settleOuterGeometry(QWidget *window, QRect twipsRect, bool &settled)
{
    if (settled || window->isMinimized() || window->isMaximized())
        return;
    settled = true;
    // Called before the window is mapped: the frame is asked of the window
    // manager, so that the window maps with the designed outer geometry.
    if (!frameMargins(window).isNull())
        setOuterGeometry(window, twipsRect);
}

QSizeF outerSize(const QWidget *window)
{
    const double d = dpi(window);
    const QSize outer = window->geometry().size() + frameExtra(window);
    return {fromPixels(outer.width(), d), fromPixels(outer.height(), d)};
}

} // namespace qf::twips
