#include "platform/webenginepage.h"

#include "platform/browsertexts.h"
#include "platform/titlewidth.h"
#include "platform/webenginefileaccess.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <QWebEngineView>

namespace qf {

namespace {

// Keeps input and closing from windows while it lives.
class WindowHold : public QObject
{
public:
    explicit WindowHold(QList<QWidget *> windows)
    {
        for (QWidget *window : windows)
            m_windows.append(window);
        if (!m_windows.isEmpty())
            qApp->installEventFilter(this);
    }
    ~WindowHold() override { release(); }
    void release()
    {
        if (!m_windows.isEmpty())
            qApp->removeEventFilter(this);
        m_windows.clear();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Close:
            if (isHeld(watched, false)) {
                event->ignore();
                return true;
            }
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::Drop:
            return isHeld(watched, true);
        default:
            return false;
        }
    }

private:
    bool isHeld(QObject *watched, bool inside) const
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget)
            return false;
        for (const QPointer<QWidget> &window : m_windows) {
            if (window && (inside ? widget->window() == window : widget == window))
                return true;
        }
        return false;
    }

    QList<QPointer<QWidget>> m_windows;
};

// The page's window, and the windows around it that show pages too (the
// window that opened it): closing one of those would take the page away.
QList<QWidget *> heldWindows(QWidget *window)
{
    QList<QWidget *> held{window};
    for (QWidget *outer = window->parentWidget() ? window->parentWidget()->window() : nullptr; outer;
         outer = outer->parentWidget() ? outer->parentWidget()->window() : nullptr) {
        const QList<QWebEngineView *> views = outer->findChildren<QWebEngineView *>();
        const bool showsPage = std::any_of(views.begin(), views.end(),
                                           [outer](QWebEngineView *view) { return view->window() == outer; });
        if (!showsPage)
            break;
        held.append(outer);
    }
    return held;
}

} // namespace

WebEnginePage::WebEnginePage(QObject *parent)
    : QWebEnginePage(parent)
{
    m_clock.start();
    connect(this, &QWebEnginePage::loadStarted, this, [this] { m_inARow = 0; });
    // Camera, microphone, location, notifications, the screen: a page being
    // written gets none of them, and nobody is asked.
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl &origin, Feature feature) {
                setFeaturePermission(origin, feature, PermissionDeniedByUser);
            });
}

namespace {

// Drops the times older than windowMs before now, adds now, and tells how
// many are left.
qsizetype countRecent(QList<qint64> &times, qint64 now, qint64 windowMs)
{
    times.removeIf([&](qint64 at) { return now - at > windowMs; });
    times.append(now);
    return times.size();
}

} // namespace

bool WebEnginePage::isSelfLoadLoop()
{
    if (m_programLoad) {
        m_programLoad = false;
        m_selfLoadsStopped = false;
        m_selfLoads.clear();
        return false;
    }
    if (m_selfLoadsStopped)
        return true;
    if (countRecent(m_selfLoads, m_clock.elapsed(), SelfLoadWindowMs) <= MostSelfLoads)
        return false;
    m_selfLoadsStopped = true;
    Q_EMIT selfLoadsStopped(texts::browser::StoppedReloading.arg(m_selfLoads.size())
                              .arg(SelfLoadWindowMs / 1000));
    return true;
}

bool WebEnginePage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (isMainFrame && !m_folder.isEmpty() && url.isLocalFile()
        && !WebEngineFileAccess::isWithin(url.toLocalFile(), m_folder))
        return false;
    // Once stopped, the page stays as it is until the program loads it.
    if (isMainFrame && isSelfLoadLoop())
        return false;
    const bool accepted = QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    // Boxes the user stopped stay stopped while the page is reloaded (every
    // save refreshes the preview); a page navigated to may speak again.
    if (accepted && isMainFrame
        && (type != NavigationTypeReload || url.adjusted(QUrl::RemoveFragment) != m_stoppedUrl))
        m_stopped = false;
    if (accepted && isMainFrame) {
        m_stoppedInARow = 0;
        m_haltRequested = false;
    }
    return accepted;
}

void WebEnginePage::javaScriptAlert(const QUrl &, const QString &msg)
{
    runBox(Kind::Alert, msg, nullptr);
}

bool WebEnginePage::javaScriptConfirm(const QUrl &, const QString &msg)
{
    return runBox(Kind::Confirm, msg, nullptr);
}

bool WebEnginePage::javaScriptPrompt(const QUrl &, const QString &msg, const QString &defaultValue,
                                     QString *result)
{
    QString text = defaultValue;
    const bool accepted = runBox(Kind::Prompt, msg, &text);
    if (accepted && result)
        *result = text;
    return accepted;
}

bool WebEnginePage::isLoopingOnStoppedBoxes()
{
    const qint64 now = m_clock.elapsed();
    m_stoppedInARow = now - m_lastStoppedBox < InARowMs ? m_stoppedInARow + 1 : 1;
    m_lastStoppedBox = now;
    if (m_haltRequested || m_stoppedInARow <= MostStoppedBoxesInARow)
        return false;
    m_haltRequested = true;
    return true;
}

bool WebEnginePage::runBox(Kind kind, const QString &message, QString *text)
{
    if (m_stopped) {
        // Every box answered at once, a page that asks for them in a loop
        // spins for ever; the engine is inside this call, so the page is
        // halted once it has returned.
        if (isLoopingOnStoppedBoxes())
            QMetaObject::invokeMethod(
                this, [this] { Q_EMIT haltRequested(texts::browser::StoppedAfterBoxes); }, Qt::QueuedConnection);
        return false;
    }
    QWidget *view = QWebEngineView::forPage(this);
    if (!view)
        return false;

    m_inARow = m_sinceLastBox.isValid() && m_sinceLastBox.elapsed() < InARowMs ? m_inARow + 1 : 1;

    const QUrl address = url();
    const QString origin = address.isLocalFile() ? QFileInfo(address.toLocalFile()).fileName()
                                                 : address.host().isEmpty() ? address.toDisplayString()
                                                                            : address.host();
    QWidget *window = view->window();
    // The box is a window apart, kept above the page's window. The engine
    // waits for its answer, so the page's window is held meanwhile: it takes
    // no input and cannot be closed, so that nothing takes the page away
    // under the box. Qt's window modality would hold every window the page's
    // window is transient for as well, the editor among them.
    QPointer<QDialog> box = new QDialog(nullptr, Qt::Dialog);
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    box->setObjectName(QStringLiteral("pageBox"));
    box->setWindowTitle(texts::browser::PageBoxTitle.arg(origin));
    auto *layout = new QVBoxLayout(box);
    auto *label = new QLabel(message, box);
    label->setObjectName(QStringLiteral("pageBoxText"));
    // The page's words, never markup that could pose as the program's.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    layout->addWidget(label);
    QLineEdit *input = nullptr;
    if (kind == Kind::Prompt) {
        input = new QLineEdit(text ? *text : QString(), box);
        input->setObjectName(QStringLiteral("pageBoxInput"));
        layout->addWidget(input);
    }
    QCheckBox *stop = nullptr;
    if (m_inARow >= OfferToStopFrom) {
        stop = new QCheckBox(texts::browser::StopPageBoxes, box);
        stop->setObjectName(QStringLiteral("pageBoxStop"));
        layout->addWidget(stop);
    }
    auto *buttons = new QDialogButtonBox(kind == Kind::Alert ? QDialogButtonBox::Ok
                                                             : QDialogButtonBox::Ok | QDialogButtonBox::Cancel,
                                         box);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, box, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, box, &QDialog::reject);
    box->winId();
    box->windowHandle()->setTransientParent(window->windowHandle());
    box->setMinimumWidth(widthForTitle(box->windowTitle()));
    box->adjustSize();
    box->move(window->geometry().center() - box->rect().center());

    // A window the window manager leaves alone (a kiosk pane) has no menu
    // or close box, and its own way out must keep working: there only the
    // page is held.
    const bool unmanaged = window->windowFlags().testFlag(Qt::X11BypassWindowManagerHint);
    WindowHold hold(unmanaged ? QList<QWidget *>{} : heldWindows(window));
    view->setEnabled(false);

    QEventLoop loop;
    connect(box.data(), &QDialog::finished, &loop, &QEventLoop::quit);
    connect(box.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
    box->show();
    box->raise();
    box->activateWindow();
    loop.exec(QEventLoop::DialogExec);

    bool accepted = false;
    hold.release();
    if (box) {
        accepted = box->result() == QDialog::Accepted;
        if (accepted && input && text)
            *text = input->text();
        if (stop && stop->isChecked()) {
            m_stopped = true;
            m_stoppedUrl = url().adjusted(QUrl::RemoveFragment);
        }
        delete box;
    }
    if (QWidget *stillThere = QWebEngineView::forPage(this))
        stillThere->setEnabled(true);
    m_sinceLastBox.start();
    return accepted;
}

} // namespace qf
