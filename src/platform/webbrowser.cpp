#include "platform/webbrowser.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace qf {

namespace {

class WebBrowserControl : public BrowserControl
{
public:
    explicit WebBrowserControl(QWidget *parent)
        : BrowserControl(parent)
        , m_view(new QWebEngineView(this))
    {
        m_view->setObjectName(QStringLiteral("webView"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_view);
    }

    void Navigate(const QString &target) override { m_view->load(addressFor(target)); }
    void Navigate2(const QString &target) override { Navigate(target); }
    void Refresh() override { m_view->reload(); }

private:
    // Read the text as a browser's address bar would.
    static QUrl addressFor(const QString &target)
    {
        if (target.isEmpty())
            return QUrl(QStringLiteral("about:blank"));
        if (QDir::isAbsolutePath(target) && QFileInfo::exists(target))
            return QUrl::fromLocalFile(target);
        return QUrl::fromUserInput(target);
    }

    QWebEngineView *m_view;
};

} // namespace

BrowserControl *WebBrowserFactory::create(QWidget *parent)
{
    return new WebBrowserControl(parent);
}

} // namespace qf
