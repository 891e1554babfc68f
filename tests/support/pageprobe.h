#pragma once

#include <QPointer>
#include <QSignalSpy>
#include <QUrl>

#include <memory>

class QWidget;

namespace qf::test {

// Looks into the engine's page view inside a browser control through Qt's
// meta-object system, so that tests need not link the engine and it starts
// in them as it does in the programs.
//
// The waits run a real event loop: the engine's work hops between threads
// through the GUI thread many times per page, and a polling wait that sleeps
// between rounds makes every load take seconds.
class PageProbe
{
public:
    explicit PageProbe(QWidget *browser);

    bool isValid() const { return !m_view.isNull(); }
    QString title() const;
    QUrl url() const;

    // Loads finished since the probe was made, and whether the last succeeded.
    int loadsFinished() const;
    bool lastLoadSucceeded() const;
    // Waits until count loads have finished since the probe was made.
    bool waitForLoads(int count, int timeoutMs = 30000);
    bool waitForTitle(const QString &title, int timeoutMs = 30000);

    // The page's renderer process, and its lifecycle state's name ("Active",
    // "Frozen", "Discarded").
    qint64 renderProcessPid() const;
    QString lifecycleState() const;
    // CPU time a process has used so far, in milliseconds; -1 once it has
    // gone.
    static qint64 processCpuMs(qint64 pid);
    // CPU time a process and all its descendants now alive have used, in
    // milliseconds: for a program, the engine's processes are among them.
    static qint64 processTreeCpuMs(qint64 pid);

private:
    QPointer<QObject> m_view;
    std::unique_ptr<QSignalSpy> m_loads;
};

} // namespace qf::test
