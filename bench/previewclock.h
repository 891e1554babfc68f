#pragma once
// What the first-Preview benchmark and its bare reference both measure with:
// one clock, the memory of the process tree, the event loop's longest stall.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <map>

inline QElapsedTimer g_clock;

inline double now()
{
    return double(g_clock.nsecsElapsed()) / 1e6;
}

// Resident memory of this process and of its descendants, in MB.
inline double treeResidentMegabytes()
{
    std::map<qint64, qint64> parents;
    std::map<qint64, double> resident;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        QFile status(QStringLiteral("/proc/%1/status").arg(entry));
        if (!isPid || !status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("PPid:"))
                parents[pid] = line.mid(5).trimmed().toLongLong();
            else if (line.startsWith("VmRSS:"))
                resident[pid] = line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    const qint64 self = QCoreApplication::applicationPid();
    double total = 0;
    for (const auto &[pid, rss] : resident) {
        qint64 ancestor = pid;
        for (int depth = 0; ancestor > 1 && ancestor != self && depth < 64; ++depth)
            ancestor = parents.count(ancestor) ? parents[ancestor] : 0;
        if (ancestor == self)
            total += rss;
    }
    return total;
}

// The longest time the event loop went without running the ticker.
struct Heartbeat : QObject
{
    QTimer timer;
    double last = -1;
    double longest = 0;
    Heartbeat()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, this, [this] {
            const double t = now();
            if (last >= 0)
                longest = std::max(longest, t - last - 5);
            last = t;
        });
    }
    void start()
    {
        last = -1;
        longest = 0;
        timer.start();
    }
};
