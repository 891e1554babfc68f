#include "platform/webbrowser.h"

#include "platform/browseraddress.h"
#include "platform/browsermodule.h"
#include "platform/browsertexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QPluginLoader>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <optional>
#include <utility>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

QT_BEGIN_NAMESPACE
// Exported by Qt GUI without a public declaration; the web engine declares
// it the same way.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
QT_END_NAMESPACE

namespace qf {

namespace {

QOpenGLContext *g_shareContext = nullptr;

void deleteShareContext()
{
    qt_gl_set_global_share_context(nullptr);
    delete g_shareContext;
    g_shareContext = nullptr;
}

// The engine draws through an OpenGL context shared with Qt's, and crashes
// without one. Linked into a program it makes that context while the
// application starts, which costs a fifth of a second under a software
// renderer; made here, the cost comes with the first page instead. Windows
// share it from then on without the application attribute, which Qt wants
// set before the application exists.
void shareOpenGLContexts(QThread *owner = nullptr)
{
    if (QOpenGLContext::globalShareContext())
        return;
    g_shareContext = new QOpenGLContext;
    g_shareContext->setFormat(QSurfaceFormat::defaultFormat());
    g_shareContext->create();
    if (owner)
        g_shareContext->moveToThread(owner);
    qt_gl_set_global_share_context(g_shareContext);
    if (!owner)
        qAddPostRoutine(deleteShareContext);
}

// The engine ends the whole process when it is started as root with its
// sandbox on, and the user's unsaved work would end with it. It is told to
// go without the sandbox by the environment or by its own arguments; those
// are the user's decision, never this program's.
bool engineWouldEndTheProgram()
{
#ifdef Q_OS_UNIX
    if (::geteuid() != 0)
        return false;
    if (qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")
        || qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QLatin1String("--no-sandbox")))
        return false;
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype engineArguments = arguments.indexOf(QLatin1String("--webEngineArgs"));
    return engineArguments < 0 || !arguments.mid(engineArguments).contains(QLatin1String("--no-sandbox"));
#else
    return false;
#endif
}

} // namespace

// Shows the page view once the engine is there; until then a blank page
// under the busy cursor, and what it was asked to show is kept for then.
class WebBrowserControl : public BrowserControl
{
public:
    explicit WebBrowserControl(QWidget *parent)
        : BrowserControl(parent)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Base);
    }

    // The engine is ready, or cannot be had (module null, error says why).
    void attach(BrowserModule *module, const QString &error)
    {
        if (m_attached)
            return;
        m_attached = true;
        unsetCursor();
        m_module = module;
        if (m_module) {
            m_view = m_module->createView(this);
            m_view->setObjectName(QStringLiteral("webView"));
            layout()->addWidget(m_view);
            setFocusProxy(m_view);
            if (m_pending)
                m_module->load(m_view, browserAddress(*m_pending));
            m_pending.reset();
            return;
        }
        auto *message = new QLabel(texts::browser::NoEngine.arg(error), this);
        message->setObjectName(QStringLiteral("browserError"));
        message->setTextFormat(Qt::PlainText);
        message->setWordWrap(true);
        message->setAlignment(Qt::AlignCenter);
        layout()->addWidget(message);
    }

    // Until the engine is there; start is called once the control has been
    // painted, so that its window shows before the engine's start holds it.
    void waitForEngine(std::function<void()> start)
    {
        setCursor(Qt::BusyCursor);
        m_start = std::move(start);
    }

    void Navigate(const QString &target) override
    {
        if (m_module)
            m_module->load(m_view, browserAddress(target));
        else if (!m_attached)
            m_pending = target;
    }

    void Navigate2(const QString &target) override { Navigate(target); }

    // Before the engine is there, the page is loaded fresh anyway.
    void Refresh() override
    {
        if (m_module)
            m_module->reload(m_view);
    }

protected:
    // A double-click in the page is the page's, whatever the page made of it;
    // it must not reach the window around the control.
    void mouseDoubleClickEvent(QMouseEvent *event) override { event->accept(); }

    void paintEvent(QPaintEvent *event) override
    {
        BrowserControl::paintEvent(event);
        if (m_start)
            QTimer::singleShot(0, this, std::exchange(m_start, {}));
    }

private:
    std::function<void()> m_start;
    BrowserModule *m_module = nullptr;
    QWidget *m_view = nullptr;
    bool m_attached = false;
    std::optional<QString> m_pending;
};

WebBrowserFactory::WebBrowserFactory(QStringList modulePaths)
    : m_modulePaths(std::move(modulePaths))
{
}

WebBrowserFactory::~WebBrowserFactory()
{
    // Its work reports to this factory.
    if (m_worker) {
        m_worker->wait();
        delete m_worker.data();
    }
}

QStringList WebBrowserFactory::defaultModulePaths()
{
    const QDir programDir(QCoreApplication::applicationDirPath());
    return {programDir.filePath(QStringLiteral(QUILL_BROWSER_MODULE_NAME)),
            QDir::cleanPath(programDir.filePath(
                QStringLiteral(QUILL_BROWSER_MODULE_INSTALL_DIR "/" QUILL_BROWSER_MODULE_NAME))),
            QStringLiteral(QUILL_BROWSER_MODULE_BUILD_PATH)};
}

bool WebBrowserFactory::canStart()
{
    if (m_tried || !m_path.isEmpty())
        return m_error.isEmpty();
    for (const QString &candidate : m_modulePaths) {
        if (QFileInfo(candidate).isFile()) {
            m_path = candidate;
            break;
        }
    }
    if (m_path.isEmpty())
        m_error = texts::browser::ModuleMissing.arg(m_modulePaths.join(QStringLiteral(", ")));
    else if (engineWouldEndTheProgram())
        m_error = texts::browser::RootWithSandbox;
    m_tried = !m_error.isEmpty();
    return m_error.isEmpty();
}

void WebBrowserFactory::startLoading()
{
    if (m_loading)
        return;
    m_loading = true;
    // The engine reports its start-up switches at this level; nobody running
    // the program needs them.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.debug=false\n"
                                                    "qt.webenginecontext.info=false"));
    // The module's libraries take a good part of a second to map, and the
    // OpenGL context as much again under a software renderer: both are made
    // on a thread of their own where the platform allows, so that the window
    // goes on answering. The context must exist before the engine's
    // libraries are loaded.
    const bool threadedContext = QOpenGLContext::supportsThreadedOpenGL();
    if (!threadedContext)
        shareOpenGLContexts();
    m_loader = std::make_unique<QPluginLoader>(m_path);
    QPluginLoader *loader = m_loader.get();
    QThread *main = QThread::currentThread();
    QThread *worker = QThread::create([loader, threadedContext, main] {
        if (threadedContext)
            shareOpenGLContexts(main);
        loader->load();
    });
    m_worker = worker;
    QObject::connect(worker, &QThread::finished, worker, [this, worker, threadedContext] {
        worker->deleteLater();
        if (threadedContext && g_shareContext)
            qAddPostRoutine(deleteShareContext);
        finishLoading();
    });
    worker->start();
}

void WebBrowserFactory::finishLoading()
{
    QObject *instance = m_loader->instance();
    m_module = qobject_cast<BrowserModule *>(instance);
    if (!instance)
        m_error = texts::browser::ModuleBroken.arg(m_path, m_loader->errorString());
    else if (!m_module)
        m_error = texts::browser::ModuleWrongKind.arg(m_path);
    m_tried = true;
    // Each view in a turn of its own: the first starts the engine, which
    // holds the event loop for a while, but only once the windows waiting
    // for it have been painted.
    const QList<QPointer<WebBrowserControl>> waiting = std::exchange(m_waiting, {});
    for (const QPointer<WebBrowserControl> &control : waiting) {
        QTimer::singleShot(0, control.data(), [this, control] {
            if (control)
                control->attach(m_module, m_error);
        });
    }
}

BrowserControl *WebBrowserFactory::create(QWidget *parent)
{
    auto *control = new WebBrowserControl(parent);
    if (m_tried || !canStart()) {
        control->attach(m_module, m_error);
        return control;
    }
    control->waitForEngine([this] { startLoading(); });
    m_waiting.append(control);
    // A control that is not shown at once waits no longer than this.
    QTimer::singleShot(300, control, [this] { startLoading(); });
    return control;
}

} // namespace qf
