#include "platform/webengineview.h"

namespace qf {

WebEngineView::WebEngineView(QWidget *parent)
    : QWebEngineView(parent)
{
}

QWebEngineView *WebEngineView::createWindow(QWebEnginePage::WebWindowType type)
{
    Q_UNUSED(type)
    // A window of its own that goes with the window that opened it.
    auto *window = new WebEngineView(this->window());
    window->setWindowFlag(Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->resize(size());
    window->show();
    return window;
}

} // namespace qf
