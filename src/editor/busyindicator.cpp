/*
 * Keeps a nesting depth of busy periods: each Scope, whether from begin() or from Reporting, calls
 * enter() when made and leave() when destroyed. The wait cursor is set and restored once per
 * level. advance() throttles repaints by the clock and shows the bar once work has run
 * BarAfterMsecs and the bar has a place. Meanwhile it lets only non-input events run. When the
 * outermost scope ends, the bar is hidden, giveWay(false) undoes giveWay(true), and finished() is
 * emitted.
 */
#include "editor/busyindicator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressBar>

#include <algorithm>

namespace qf {

class BusyIndicator::Scope : public ProgressSink
{
public:
    explicit Scope(BusyIndicator &owner)
        : m_owner(owner)
    {
        m_owner.enter();
    }
    ~Scope() override { m_owner.leave(); }
    void advance(qint64 done, qint64 total) override { m_owner.advance(done, total); }

private:
    BusyIndicator &m_owner;
};

class BusyIndicator::Reporting : public ProgressSink
{
public:
    explicit Reporting(BusyIndicator &owner)
        : m_owner(owner)
    {
    }
    void advance(qint64 done, qint64 total) override
    {
        // The first advance opens a scope and one reaching the total closes it, so the next report
        // starts a new busy period.
        if (!m_scope)
            m_scope = std::make_unique<Scope>(m_owner);
        m_scope->advance(done, total);
        if (done >= total)
            m_scope.reset();
    }

private:
    BusyIndicator &m_owner;
    std::unique_ptr<Scope> m_scope;
};

namespace {

qint64 steadyMsecs()
{
    // Started once, on first use, so every reading counts from the same start.
    static QElapsedTimer timer = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return timer.elapsed();
}

} // namespace

BusyIndicator::BusyIndicator(QWidget &areaParent, std::function<void(bool)> giveWay, QObject *parent)
    : QObject(parent)
    , m_giveWay(std::move(giveWay))
    , m_bar(new QProgressBar(&areaParent))
    , m_clock(&steadyMsecs)
{
    m_bar->setObjectName(QStringLiteral("progress"));
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->setAccessibleName(QStringLiteral("Progress"));
    m_bar->hide();
}

BusyIndicator::~BusyIndicator() = default;

void BusyIndicator::setClock(Clock clock)
{
    // Calling an empty std::function throws, so an empty clock is replaced by the steady one.
    m_clock = clock ? std::move(clock) : Clock(&steadyMsecs);
}

std::unique_ptr<ProgressSink> BusyIndicator::begin()
{
    return std::make_unique<Scope>(*this);
}

ProgressSink &BusyIndicator::reportingSink()
{
    if (!m_reporting)
        m_reporting = std::make_unique<Reporting>(*this);
    return *m_reporting;
}

void BusyIndicator::place(const QRect &area)
{
    // A thin bar still tells how far the work has got; less shows nothing.
    // No taller than a line of text, centred in the area.
    QRect bar = area.adjusted(4, 2, -4, -2);
    // Capped to one text line and recentred: a 30-pixel area and a 16-pixel line give 26 after the
    // inset, capped to 16, with its top 7 below the area's.
    bar.setHeight(std::min(bar.height(), m_bar->fontMetrics().height()));
    bar.moveTop(area.top() + (area.height() - bar.height()) / 2);
    if (bar.height() >= 4 && bar.width() > 0) {
        m_bar->setGeometry(bar);
        m_bar->raise();
    } else {
        m_bar->setGeometry(QRect());
    }
}

void BusyIndicator::enter()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Cursor overrides stack per level, but the times are taken only for the outermost one.
    if (m_depth++ > 0)
        return;
    m_startedAt = m_clock();
    m_repaintedAt = m_startedAt;
}

void BusyIndicator::leave()
{
    QApplication::restoreOverrideCursor();
    if (--m_depth > 0)
        return;
    if (m_bar->isVisible()) {
        m_bar->hide();
        m_giveWay(false);
    }
    Q_EMIT finished();
}

void BusyIndicator::advance(qint64 done, qint64 total)
{
    const qint64 now = m_clock();
    if (now - m_repaintedAt < RepaintMsecs)
        return;
    m_repaintedAt = now;
    // An empty geometry, set by place() when the area is too small, keeps the bar hidden for the
    // whole period.
    if (now - m_startedAt >= BarAfterMsecs && !m_bar->isVisible() && !m_bar->geometry().isEmpty()) {
        m_giveWay(true);
        m_bar->show();
        m_bar->raise();
    }
    // Scaled to the bar's 0 to 1000 range: 250 of 1000 done gives 250, and anything past the total
    // is clamped to 1000.
    if (total > 0)
        m_bar->setValue(int(std::clamp<qint64>(done, 0, total) * 1000 / total));
    // Paint and timers only: input waits in the window system's queue
    // until the work is done.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace qf
