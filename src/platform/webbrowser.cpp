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
    return {QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(QUILL_BROWSER_MODULE_NAME)),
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
