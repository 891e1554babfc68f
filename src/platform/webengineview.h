#pragma once

#include <QWebEngineView>

namespace qf {

// A page view that behaves like a browser window: links and scripts that
// open a new window get one.
class WebEngineView : public QWebEngineView
{
    Q_OBJECT

public:
    explicit WebEngineView(QWidget *parent = nullptr);

protected:
    QWebEngineView *createWindow(QWebEnginePage::WebWindowType type) override;
};

} // namespace qf
