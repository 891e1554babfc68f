#pragma once

#include "document/longwork.h"

#include <QObject>
#include <QRect>

#include <functional>

class QProgressBar;
class QWidget;

namespace qf {

// The editor window's side of long work: the busy cursor while a command
// runs, and past about half a second a progress bar where the status line
// is, in its place. While the work reports progress
// the window repaints, at most every RepaintMsecs, without running any
// user input, so nothing changes the text under the work.
class BusyIndicator : public QObject, public LongWork
{
    Q_OBJECT

public:
    static constexpr qint64 BarAfterMsecs = 500;
    static constexpr qint64 RepaintMsecs = 50;

    // Milliseconds from any fixed start; tests pass a clock of their own.
    using Clock = std::function<qint64()>;

    // The bar is made in areaParent; giveWay(true) while it is shown.
    BusyIndicator(QWidget &areaParent, std::function<void(bool)> giveWay, QObject *parent = nullptr);
    ~BusyIndicator() override;

    std::unique_ptr<ProgressSink> begin() override;
    bool isBusy() const { return m_depth > 0; }

    // Where the bar goes (the status line's area, in areaParent's
    // coordinates).
    void place(const QRect &area);
    // An empty clock is the steady one again.
    void setClock(Clock clock);
    QProgressBar &bar() const { return *m_bar; }

    // For work that only reports progress, such as the text area's undo of
    // a large step: its first advance() begins a busy time that ends when
    // an advance() reaches the total.
    ProgressSink &reportingSink();

Q_SIGNALS:
    // The last of nested long work ended.
    void finished();

private:
    class Scope;
    class Reporting;
    friend class Scope;

    void advance(qint64 done, qint64 total);
    void enter();
    void leave();

    std::function<void(bool)> m_giveWay;
    QProgressBar *m_bar = nullptr;
    Clock m_clock;
        int m_depth = 0;
    qint64 m_startedAt = 0;
    qint64 m_repaintedAt = 0;
    std::unique_ptr<Reporting> m_reporting;
};

} // namespace qf
