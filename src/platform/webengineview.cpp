#include "platform/webengineview.h"

#include "platform/webenginepage.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>

#ifdef Q_OS_LINUX
#include <unistd.h>
#endif

namespace qf {

namespace {

int g_openedWindows = 0;

// The CPU time a process has used, in milliseconds; -1 when it cannot be
// read (no such process, another system).
qint64 processCpuMs(qint64 pid)
{
#ifdef Q_OS_LINUX
    if (pid <= 0)
        return -1;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The command name in parentheses may hold blanks; the fields after it
    // are plain. utime and stime are the 14th and 15th fields.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const long ticks = ::sysconf(_SC_CLK_TCK);
    return (fields.at(11).toLongLong() + fields.at(12).toLongLong()) * 1000 / (ticks > 0 ? ticks : 100);
#else
    Q_UNUSED(pid)
    return -1;
#endif
}

} // namespace

WebEngineView::WebEngineView(QWidget *parent)
    : QWebEngineView(parent)
{
    auto *shown = new WebEnginePage(this);
    setPage(shown);
    connect(shown, &QWebEnginePage::visibleChanged, this, &WebEngineView::pageVisibilityChanged);
    connect(shown, &WebEnginePage::selfLoadsStopped, this, &WebEngineView::showStopped);
    connect(shown, &WebEnginePage::haltRequested, this, &WebEngineView::halt);

    // Over the page, so that the page keeps its place and size.
    m_stoppedLine = new QLabel(this);
    m_stoppedLine->setObjectName(QStringLiteral("pageStopped"));
    m_stoppedLine->setTextFormat(Qt::PlainText);
    m_stoppedLine->setWordWrap(true);
    // Over the engine's own drawing only a style sheet's background shows.
    m_stoppedLine->setStyleSheet(QStringLiteral("QLabel { background: #fff4c4; color: black; padding: 6px;"
                                                " border-bottom: 1px solid #c8b560; }"));
    m_stoppedLine->hide();
}

void WebEngineView::resizeEvent(QResizeEvent *event)
{
    QWebEngineView::resizeEvent(event);
    if (m_stoppedLine->isVisible())
        m_stoppedLine->setGeometry(0, 0, width(), m_stoppedLine->heightForWidth(width()));
}

void WebEngineView::showStopped(const QString &why)
{
    m_stoppedLine->setText(why);
    m_stoppedLine->setGeometry(0, 0, width(), m_stoppedLine->heightForWidth(width()));
    m_stoppedLine->show();
    m_stoppedLine->raise();
}

void WebEngineView::halt(const QString &why)
{
    // Only a page nobody sees may be discarded, and discarding is the one
    // way to end a script that never returns: the page is taken from view
    // for that, and stays so until the program loads it again.
    m_halted = true;
    page()->setVisible(false);
    page()->setLifecycleState(QWebEnginePage::LifecycleState::Discarded);
    showStopped(why);
}

void WebEngineView::clearStop()
{
    m_stoppedLine->hide();
    auto *shown = static_cast<WebEnginePage *>(page());
    shown->expectProgramLoad();
    if (m_halted) {
        m_halted = false;
        shown->setVisible(isVisible());
    }
}

void WebEngineView::loadFromProgram(const QUrl &address)
{
    clearStop();
    load(address);
}

void WebEngineView::reloadFromProgram()
{
    const bool discarded = page()->lifecycleState() == QWebEnginePage::LifecycleState::Discarded;
    clearStop();
    // A discarded page loads its address again as it comes back.
    if (!discarded)
        reload();
    else if (page()->lifecycleState() == QWebEnginePage::LifecycleState::Discarded)
        page()->setLifecycleState(QWebEnginePage::LifecycleState::Active);
}

WebEngineView::~WebEngineView()
{
    if (m_opened)
        --g_openedWindows;
    // Windows this view opened go first and at once: after the program's
    // last event loop nothing runs a later deletion, and a page left alive
    // then keeps the engine from ending the program.
    for (const QPointer<QWebEngineView> &window : std::as_const(m_apart))
        delete window.data();
    // The page goes while its view is whole: a page that outlives the
    // view's own destructor crashes the engine when an opened window goes.
    if (page() && page()->parent() == this)
        delete page();
}

QWebEngineView *WebEngineView::createWindow(QWebEnginePage::WebWindowType type)
{
    Q_UNUSED(type)
    // The engine lets a page open windows only in answer to the user's
    // click; a page clicked over and over still gets no more than a few.
    if (g_openedWindows >= MostOpenedWindows)
        return nullptr;
    // A window of its own that goes with the view that opened it, over the
    // page that opened it, so that the window around the page stays within
    // reach. It is the transient of a window the window manager manages, so
    // that its boxes hold that window too and nothing there can take the
    // page away under a box. A window the manager leaves alone (a kiosk
    // pane) must keep its own way out, so there it is a window apart.
    QWidget *opener = this->window();
    const bool unmanaged = opener->windowFlags().testFlag(Qt::X11BypassWindowManagerHint);
    auto *window = new WebEngineView(unmanaged ? nullptr : opener);
    if (unmanaged)
        m_apart.append(window);
    window->m_opened = true;
    if (url().isLocalFile())
        static_cast<WebEnginePage *>(window->page())->confineTo(QFileInfo(url().toLocalFile()).absolutePath());
    ++g_openedWindows;
    window->setWindowFlag(Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->resize(size());
    window->move(mapToGlobal(QPoint(0, 0)));
    connect(window->page(), &QWebEnginePage::windowCloseRequested, window, &QWidget::close);
    window->show();
    return window;
}

void WebEngineView::pageVisibilityChanged(bool visible)
{
    QWebEnginePage *shown = page();
    if (m_halted)
        return;
    if (visible) {
        m_busyFrom = -1;
        // A discarded page loads its address again here.
        if (shown->lifecycleState() != QWebEnginePage::LifecycleState::Active)
            shown->setLifecycleState(QWebEnginePage::LifecycleState::Active);
        return;
    }
    // Nobody sees the page: its scripts and timers stop until it is shown.
    shown->setLifecycleState(QWebEnginePage::LifecycleState::Frozen);
    // A script that never returns is never stopped by freezing, which waits
    // for it; only ending its process stops it.
    m_busyFrom = processCpuMs(shown->renderProcessPid());
    if (m_busyFrom >= 0)
        QTimer::singleShot(BusyCheckMs, this, &WebEngineView::checkFrozenPageIsIdle);
}

void WebEngineView::checkFrozenPageIsIdle()
{
    QWebEnginePage *hidden = page();
    if (m_busyFrom < 0 || hidden->isVisible()
        || hidden->lifecycleState() != QWebEnginePage::LifecycleState::Frozen)
        return;
    const qint64 now = processCpuMs(hidden->renderProcessPid());
    if (now >= 0 && now - m_busyFrom > BusyCheckMs * BusyShare)
        hidden->setLifecycleState(QWebEnginePage::LifecycleState::Discarded);
    m_busyFrom = -1;
}

} // namespace qf
