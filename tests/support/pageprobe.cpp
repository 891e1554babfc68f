/*
 * Reaches a browser control's child "webView" and its page object only through properties, the
 * meta-object and SIGNAL strings. A QSignalSpy made in the constructor counts loadFinished from
 * then on. The waits run the spies' event loops against one deadline. The static CPU helpers parse
 * /proc/<pid>/stat, convert clock ticks to milliseconds and sum them over a process tree.
 */
#include "pageprobe.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QHash>
#include <QFile>
#include <QMetaProperty>
#include <QWidget>

#include <unistd.h>

#include <algorithm>

namespace qf::test {

PageProbe::PageProbe(QWidget *browser)
    : m_view(browser ? browser->findChild<QWidget *>(QStringLiteral("webView")) : nullptr)
{
    // The spy exists only when the view was found, so every load query checks for it and gives 0
    // or false otherwise.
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
    // Each spy entry holds one emission's arguments, and the first argument of the last entry is
    // loadFinished's bool.
    return m_loads && !m_loads->isEmpty() && m_loads->constLast().constFirst().toBool();
}

bool PageProbe::waitForLoads(int count, int timeoutMs)
{
    if (!m_loads)
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    while (m_loads->count() < count) {
        // wait returns false when no further signal arrived in the remaining time. A round whose
        // count is already reached never waits.
        if (deadline.hasExpired() || !m_loads->wait(int(deadline.remainingTime())))
            return false;
    }
    return true;
}

bool PageProbe::waitForTitle(const QString &expected, int timeoutMs)
{
    if (!m_view)
        return false;
    // The spy is made before the first title check, so a change between that check and the wait is
    // still caught.
    QSignalSpy changes(m_view.data(), SIGNAL(titleChanged(QString)));
    const QDeadlineTimer deadline(timeoutMs);
    while (title() != expected) {
        if (deadline.hasExpired() || !changes.wait(int(deadline.remainingTime())))
            return false;
    }
    return true;
}

namespace {

// Picks the first child whose class inherits QWebEnginePage, matched by class name alone.
QObject *pageOf(QObject *view)
{
    if (!view)
        return nullptr;
    for (QObject *child : view->children()) {
        if (child->inherits("QWebEnginePage"))
            return child;
    }
    return nullptr;
}

} // namespace

qint64 PageProbe::renderProcessPid() const
{
    QObject *page = pageOf(m_view);
    return page ? page->property("renderProcessPid").toLongLong() : 0;
}

QString PageProbe::lifecycleState() const
{
    QObject *page = pageOf(m_view);
    if (!page)
        return QString();
    const QMetaObject *meta = page->metaObject();
    const QMetaProperty property = meta->property(meta->indexOfProperty("lifecycleState"));
    const QVariant value = property.read(page);
    // Reads the variant's storage as an int and looks up the enumerator's key for that value.
    return QString::fromLatin1(property.enumerator().valueToKey(*static_cast<const int *>(value.constData())));
}

qint64 PageProbe::processCpuMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The command name sits in parentheses and may contain spaces or ')', so parsing starts after
    // the last ')' and skips ") ". fields[0] is then the state, and fields[11] and fields[12] are
    // user and system ticks (stat fields 14 and 15).
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // A process that has ended but not been reaped uses nothing more.
    if (fields.size() < 13 || fields.at(0) == "Z")
        return -1;
    // For example, 150 user ticks plus 50 system ticks at 100 ticks per second gives 200 * 1000 /
    // 100 = 2000 ms.
    return (fields.at(11).toLongLong() + fields.at(12).toLongLong()) * 1000 / ::sysconf(_SC_CLK_TCK);
}

qint64 PageProbe::processTreeCpuMs(qint64 root)
{
    // Parent of each process, from its stat line's fourth field.
    QHash<qint64, qint64> parents;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!isPid || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // fields[1] is the parent pid, since fields[0] is the state.
        if (fields.size() > 1)
            parents.insert(pid, fields.at(1).toLongLong());
    }
    qint64 total = 0;
    for (auto it = parents.cbegin(); it != parents.cend(); ++it) {
        qint64 ancestor = it.key();
        // Climbs parents until it reaches root, pid 1, or an unknown pid (which the hash default
        // turns into 0), for at most 64 steps. The root itself counts, because its loop stops at
        // once.
        for (int depth = 0; ancestor > 1 && ancestor != root && depth < 64; ++depth)
            ancestor = parents.value(ancestor, 0);
        if (ancestor == root)
            total += std::max<qint64>(0, processCpuMs(it.key()));
    }
    return total;
}

} // namespace qf::test
