#include "pageprobe.h"

#include <QDeadlineTimer>
#include <QWidget>

namespace qf::test {

PageProbe::PageProbe(QWidget *browser)
    : m_view(browser ? browser->findChild<QWidget *>(QStringLiteral("webView")) : nullptr)
{
    if (m_view)
        m_loads = std::make_unique<QSignalSpy>(m_view.data(), SIGNAL(loadFinished(bool)));
}

QString PageProbe::title() const
{
    return m_view ? m_view->property("title").toString() : QString();
}

QUrl PageProbe::url() const
{
    return m_view ? m_view->property("url").toUrl() : QUrl();
}

int PageProbe::loadsFinished() const
{
    return m_loads ? int(m_loads->count()) : 0;
}

bool PageProbe::lastLoadSucceeded() const
{
    return m_loads && !m_loads->isEmpty() && m_loads->constLast().constFirst().toBool();
}

bool PageProbe::waitForLoads(int count, int timeoutMs)
{
    if (!m_loads)
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    while (m_loads->count() < count) {
        if (deadline.hasExpired() || !m_loads->wait(int(deadline.remainingTime())))
            return false;
    }
    return true;
}

bool PageProbe::waitForTitle(const QString &expected, int timeoutMs)
{
    if (!m_view)
        return false;
    QSignalSpy changes(m_view.data(), SIGNAL(titleChanged(QString)));
    const QDeadlineTimer deadline(timeoutMs);
    while (title() != expected) {
        if (deadline.hasExpired() || !changes.wait(int(deadline.remainingTime())))
            return false;
    }
    return true;
}

} // namespace qf::test
