#include "platform/webengineplugin.h"

#include "platform/webengineview.h"

namespace qf {

QWidget *WebEnginePlugin::createView(QWidget *parent)
{
    return new WebEngineView(parent);
}

void WebEnginePlugin::load(QWidget *view, const QUrl &address)
{
    if (auto *page = qobject_cast<QWebEngineView *>(view))
        page->load(address);
}

void WebEnginePlugin::reload(QWidget *view)
{
    if (auto *page = qobject_cast<QWebEngineView *>(view))
        page->reload();
}

} // namespace qf
