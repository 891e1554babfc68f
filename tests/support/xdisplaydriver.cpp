/*
 * Watches and drives an X display through XCB for tests that start programs as child processes.
 * The constructor connects to the default display, takes the root window of the screen that
 * display names, and asks for substructure-notify events on that root. MapNotify events for
 * top-level windows then queue on the connection, and nextMappedWindow drains them one window per
 * call. mappedWindows instead asks for the window tree as it is now. describe turns a window id
 * into geometry, title and owning process from its properties. Input goes through the XTEST
 * extension, and the commands end with sync, a round trip that waits until the server has handled
 * the earlier requests.
 */
#include "xdisplaydriver.h"

#include <QDeadlineTimer>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <utility>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <poll.h>

namespace qf::test {

namespace {

// XCB hands replies out as malloc'd memory that the caller must free, so Reply owns one with
// std::free as its deleter.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> own(T *reply)
{
    return Reply<T>(reply, &std::free);
}

} // namespace

XDisplayDriver::XDisplayDriver()
{
    // A null display name makes xcb_connect use the DISPLAY environment variable. It also writes
    // out the screen number that display names.
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    // A failed connection is still a connection object and must be disconnected. m_connection
    // stays null, which isValid then reports.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Steps the roots iterator to the screen the display named; a display ending in ".1" gives
    // screen 1.
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&it);
    m_connection = connection;
    m_root = it.data->root;
    // Substructure notify on the root delivers MapNotify for the root's children, the top-level
    // windows. Windows mapped before this request are not reported as events.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
    // A round trip, so the event mask is in force before the constructor returns.
    sync();
}

XDisplayDriver::~XDisplayDriver()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

void XDisplayDriver::sync()
{
    // Get-input-focus is a small request that has a reply. Once its reply comes back, every
    // request sent before it has been processed, and the reply itself is simply freed.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

quint32 XDisplayDriver::atom(const char *name)
{
    auto reply = own(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, uint16_t(strlen(name)), name), nullptr));
    return reply ? reply->atom : quint32(XCB_ATOM_NONE);
}

XDisplayDriver::Window XDisplayDriver::describe(quint32 window, bool overrideRedirect)
{
    Window described;
    described.id = window;
    described.overrideRedirect = overrideRedirect;
    // The position is relative to the window's parent, which for a child of the root is the
    // screen. When the reply fails, the geometry stays an empty QRect.
    if (auto geometry = own(xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr)))
        described.geometry = QRect(geometry->x, geometry->y, geometry->width, geometry->height);
    // Reads up to 1024 32-bit units of _NET_WM_NAME as UTF8_STRING. A window without that property
    // gives an empty value, and so an empty title.
    auto name = own(xcb_get_property_reply(
        m_connection,
        xcb_get_property(m_connection, 0, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 0, 1024),
        nullptr));
    auto pid = own(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1),
        nullptr));
    // The pid is taken only when the property holds exactly 4 bytes, one CARDINAL. Otherwise it
    // stays 0, which matches no real process.
    if (pid && xcb_get_property_value_length(pid.get()) == 4)
        described.pid = *static_cast<const uint32_t *>(xcb_get_property_value(pid.get()));
    if (name)
        described.title = QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(name.get())),
                                            xcb_get_property_value_length(name.get()));
    return described;
}

std::optional<XDisplayDriver::Window> XDisplayDriver::nextMappedWindow(qint64 pid, int timeoutMs)
{
    if (!m_connection)
        return std::nullopt;
    // One deadline covers the whole call, so time spent skipping other processes' windows counts
    // against the timeout.
    const QDeadlineTimer deadline(timeoutMs);
    pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
    for (;;) {
        // Events already queued are handled first. Windows mapped since the last call therefore
        // come back one per call, in mapping order; events of other kinds, and maps of other
        // processes' windows, are used up and dropped.
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            std::optional<Window> mapped;
            // The 0x7f mask clears the bit the server sets on events delivered through SendEvent,
            // so those count as MapNotify too.
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
                mapped = describe(map->window, map->override_redirect);
                if (mapped->pid != pid)
                    mapped.reset();
            }
            // Every event is freed here, including the one being returned, because its description
            // was already copied into mapped.
            std::free(event);
            if (mapped)
                return mapped;
        }
        if (deadline.hasExpired())
            return std::nullopt;
        // Sleeps until data arrives on the connection's socket or the deadline passes. Its return
        // value is ignored, since the loop checks the queue and the deadline again.
        poll(&fd, 1, int(deadline.remainingTime()));
    }
}

QList<XDisplayDriver::Window> XDisplayDriver::mappedWindows(qint64 pid)
{
    QList<Window> windows;
    // The tree is asked for as it is now, so windows mapped before the driver was made are
    // included too. A failed reply gives an empty list.
    auto tree = own(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr));
    if (!tree)
        return windows;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        auto attributes = own(xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, children[i]), nullptr));
        // Viewable means mapped with every ancestor mapped. Unmapped windows and failed attribute
        // replies are skipped.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        const Window window = describe(children[i], attributes->override_redirect);
        if (window.pid == pid)
            windows.append(window);
    }
    return windows;
}

void XDisplayDriver::close(quint32 window)
{
    // A WM_PROTOCOLS client message carrying WM_DELETE_WINDOW, as the ICCCM defines it. The
    // receiving program decides for itself whether to close.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    // Sent to the window itself with an empty event mask, so the event goes to the client that
    // created the window.
    xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&message));
    sync();
}

void XDisplayDriver::click(QPoint at)
{
    // Moves the pointer to the point in root coordinates, then presses and releases button 1
    // wherever the pointer now is. The coordinates are cut down to 16-bit values.
    xcb_test_fake_input(m_connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, int16_t(at.x()),
                        int16_t(at.y()), 0);
    xcb_test_fake_input(m_connection, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(m_connection, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sync();
}

quint32 XDisplayDriver::focusWindow()
{
    auto reply = own(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    return reply ? reply->focus : 0;
}

void XDisplayDriver::type(const QString &text)
{
    const xcb_setup_t *setup = xcb_get_setup(m_connection);
    // Keycodes run from min to max. The mapping reply has perKey keysyms for each of those count
    // keycodes, stored in one flat array.
    const xcb_keycode_t first = setup->min_keycode;
    const int count = setup->max_keycode - first + 1;
    auto map = own(xcb_get_keyboard_mapping_reply(
        m_connection, xcb_get_keyboard_mapping(m_connection, first, uint8_t(count)), nullptr));
    if (!map)
        return;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map.get());
    const int perKey = map->keysyms_per_keycode;
    // The key for a keysym, and whether it takes Shift; 0 when none has it.
    const auto find = [&](xcb_keysym_t sym) -> std::pair<xcb_keycode_t, bool> {
        for (int key = 0; key < count; ++key) {
            // Only the first two levels are searched: level 0 unshifted and level 1 with Shift. A
            // keysym that sits only on higher levels is not found.
            for (int level = 0; level < std::min(perKey, 2); ++level) {
                if (syms[key * perKey + level] == sym)
                    return {xcb_keycode_t(first + key), level == 1};
            }
        }
        return {0, false};
    };
    // 0 when no key carries Shift; shifted characters are then sent without it.
    const xcb_keycode_t shift = find(0xffe1).first; // Shift_L
    const auto press = [this](xcb_keycode_t key, bool down) {
        xcb_test_fake_input(m_connection, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, XCB_NONE, 0,
                            0, 0);
    };
    for (const QChar c : text) {
        // The character's code is used as the keysym, as it is for ASCII, and a newline is sent as
        // Return. Characters with no key are skipped without a word.
        const auto [key, shifted] = find(c == QLatin1Char('\n') ? 0xff0d : xcb_keysym_t(c.unicode()));
        if (!key)
            continue;
        if (shifted && shift)
            press(shift, true);
        press(key, true);
        press(key, false);
        if (shifted && shift)
            press(shift, false);
        // One round trip after each character, so the keys are handled in order before the next
        // are sent.
        sync();
    }
}

void XDisplayDriver::doubleClick(QPoint at)
{
    xcb_test_fake_input(m_connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, int16_t(at.x()),
                        int16_t(at.y()), 0);
    // Two press-release pairs with no pause between them, close enough together to count as one
    // double click.
    for (int i = 0; i < 2; ++i) {
        xcb_test_fake_input(m_connection, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(m_connection, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    sync();
}

} // namespace qf::test
