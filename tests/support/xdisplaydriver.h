#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>

struct xcb_connection_t;

namespace qf::test {

// Watches and drives the X display that the tests run on, for programs
// started as child processes: which top-level windows get mapped, in which
// order, where; closing one the way a window manager does; clicking with
// real input (XTEST), which reaches a program as a user's clicks would.
class XDisplayDriver
{
public:
    struct Window
    {
        quint32 id = 0;
        qint64 pid = 0; // of the program that made it, 0 when it does not say
        QString title;
        QRect geometry; // in the screen's pixels
        bool overrideRedirect = false;
    };

    XDisplayDriver();
    ~XDisplayDriver();
    XDisplayDriver(const XDisplayDriver &) = delete;
    XDisplayDriver &operator=(const XDisplayDriver &) = delete;

    bool isValid() const { return m_connection != nullptr; }

    // The next top-level window of the process mapped since the driver was
    // made or last asked; nothing when none is mapped within the time.
    std::optional<Window> nextMappedWindow(qint64 pid, int timeoutMs = 30000);
    // The process's top-level windows mapped now.
    QList<Window> mappedWindows(qint64 pid);

    // Asks the window to close, as a window manager's close button does.
    void close(quint32 window);
    void click(QPoint screenPosition);
    // The window the keyboard types into now.
    quint32 focusWindow();
    void doubleClick(QPoint screenPosition);
    // Types plain ASCII text, '\n' as Return, into the window with the focus.
    void type(const QString &text);

private:
    Window describe(quint32 window, bool overrideRedirect);
    quint32 atom(const char *name);
    void sync();

    xcb_connection_t *m_connection = nullptr;
    quint32 m_root = 0;
};

} // namespace qf::test
