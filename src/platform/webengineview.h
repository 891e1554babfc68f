#pragma once

#include <QList>
#include <QPointer>
#include <QWebEngineView>

class QLabel;

namespace qf {

// A page view that behaves like a browser window, within bounds: a click
// that opens a window gets one, up to a few at a time, and a page nobody can
// see is frozen.
class WebEngineView : public QWebEngineView
{
    Q_OBJECT

public:
    explicit WebEngineView(QWidget *parent = nullptr);
    ~WebEngineView() override;

    // Windows opened by pages, all views together, open at the same time.
    static constexpr int MostOpenedWindows = 4;
    // How long a frozen page's process may keep busy before the page is
    // discarded, and how much of one core counts as busy.
    static constexpr int BusyCheckMs = 1000;
    static constexpr double BusyShare = 0.2;

    // Loads asked for by the program; they clear a stop.
    void loadFromProgram(const QUrl &address);
    void reloadFromProgram();

protected:
    QWebEngineView *createWindow(QWebEnginePage::WebWindowType type) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void pageVisibilityChanged(bool visible);
    void checkFrozenPageIsIdle();
    // Says over the page why it was stopped.
    void showStopped(const QString &why);
    // Ends a page's scripts while it is shown.
    void halt(const QString &why);
    void clearStop();

    bool m_opened = false;
    // Windows this view opened that are nobody's children.
    QList<QPointer<QWebEngineView>> m_apart;
    qint64 m_busyFrom = -1; // the renderer's CPU time when the page was frozen
    QLabel *m_stoppedLine = nullptr;
    bool m_halted = false;
};

} // namespace qf
