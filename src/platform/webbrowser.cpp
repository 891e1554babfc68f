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
#include <QVBoxLayout>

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
void shareOpenGLContexts()
{
    if (QOpenGLContext::globalShareContext())
        return;
    g_shareContext = new QOpenGLContext;
    g_shareContext->setFormat(QSurfaceFormat::defaultFormat());
    g_shareContext->create();
    qt_gl_set_global_share_context(g_shareContext);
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

class WebBrowserControl : public BrowserControl
{
public:
    WebBrowserControl(BrowserModule *module, const QString &error, QWidget *parent)
        : BrowserControl(parent)
        , m_module(module)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        if (m_module) {
            m_view = m_module->createView(this);
            m_view->setObjectName(QStringLiteral("webView"));
            layout->addWidget(m_view);
            setFocusProxy(m_view);
        } else {
            auto *message = new QLabel(texts::browser::NoEngine.arg(error), this);
            message->setObjectName(QStringLiteral("browserError"));
            message->setTextFormat(Qt::PlainText);
            message->setWordWrap(true);
            message->setAlignment(Qt::AlignCenter);
            message->setAutoFillBackground(true);
            message->setBackgroundRole(QPalette::Base);
            layout->addWidget(message);
        }
    }

    void Navigate(const QString &target) override
    {
        if (m_module)
            m_module->load(m_view, browserAddress(target));
    }

    void Navigate2(const QString &target) override { Navigate(target); }

    void Refresh() override
    {
        if (m_module)
            m_module->reload(m_view);
    }

protected:
    // A double-click in the page is the page's, whatever the page made of it;
    // it must not reach the window around the control.
    void mouseDoubleClickEvent(QMouseEvent *event) override { event->accept(); }

private:
    BrowserModule *m_module;
    QWidget *m_view = nullptr;
};

} // namespace

WebBrowserFactory::WebBrowserFactory(QStringList modulePaths)
    : m_modulePaths(std::move(modulePaths))
{
}

WebBrowserFactory::~WebBrowserFactory() = default;

QStringList WebBrowserFactory::defaultModulePaths()
{
    const QDir programDir(QCoreApplication::applicationDirPath());
    return {programDir.filePath(QStringLiteral(QUILL_BROWSER_MODULE_NAME)),
            QDir::cleanPath(programDir.filePath(
                QStringLiteral(QUILL_BROWSER_MODULE_INSTALL_DIR "/" QUILL_BROWSER_MODULE_NAME))),
            QStringLiteral(QUILL_BROWSER_MODULE_BUILD_PATH)};
}

BrowserModule *WebBrowserFactory::module()
{
    if (m_tried)
        return m_module;
    m_tried = true;

    QString path;
    for (const QString &candidate : m_modulePaths) {
        if (QFileInfo(candidate).isFile()) {
            path = candidate;
            break;
        }
    }
    if (path.isEmpty()) {
        m_error = texts::browser::ModuleMissing.arg(m_modulePaths.join(QStringLiteral(", ")));
        return nullptr;
    }
    if (engineWouldEndTheProgram()) {
        m_error = texts::browser::RootWithSandbox;
        return nullptr;
    }

    // The engine reports its start-up switches at this level; nobody running
    // the program needs them.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.debug=false\n"
                                                    "qt.webenginecontext.info=false"));
    shareOpenGLContexts();
    m_loader = std::make_unique<QPluginLoader>(path);
    QObject *instance = m_loader->instance();
    m_module = qobject_cast<BrowserModule *>(instance);
    if (!instance)
        m_error = texts::browser::ModuleBroken.arg(path, m_loader->errorString());
    else if (!m_module)
        m_error = texts::browser::ModuleWrongKind.arg(path);
    return m_module;
}

BrowserControl *WebBrowserFactory::create(QWidget *parent)
{
    BrowserModule *engine = module();
    return new WebBrowserControl(engine, m_error, parent);
}

} // namespace qf
