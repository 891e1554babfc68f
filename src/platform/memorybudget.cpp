#include "platform/memorybudget.h"

#include <QByteArray>
#include <QFile>

#include <atomic>
#include <limits>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace qf::memory {

namespace {

std::atomic<qint64> testAvailable{-1};

// Never let a request come closer than this to what is available.
constexpr qint64 MinimumMargin = qint64(64) << 20;

// A "Key:   123 kB" line of /proc/meminfo, in bytes; -1 when absent.
qint64 memInfoBytes(const QByteArray &info, const char *key)
{
    const qsizetype at = info.indexOf(key);
    if (at < 0)
        return -1;
    qsizetype i = at + qsizetype(qstrlen(key));
    while (i < info.size() && (info.at(i) == ' ' || info.at(i) == '\t'))
        ++i;
    qint64 kib = 0;
    bool any = false;
    while (i < info.size() && info.at(i) >= '0' && info.at(i) <= '9') {
        kib = kib * 10 + (info.at(i++) - '0');
        any = true;
    }
    return any ? kib * 1024 : -1;
}

// Address space this process already uses, from /proc/self/statm (pages).
qint64 addressSpaceInUse()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray first = statm.readLine().split(' ').value(0);
    bool ok = false;
    const qint64 pages = first.toLongLong(&ok);
    return ok ? pages * sysconf(_SC_PAGESIZE) : -1;
}

qint64 addressSpaceHeadroom()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return -1;
    const qint64 used = addressSpaceInUse();
    if (used < 0)
        return -1;
    const qint64 cap = limit.rlim_cur > rlim_t(std::numeric_limits<qint64>::max())
                           ? std::numeric_limits<qint64>::max()
                           : qint64(limit.rlim_cur);
    return std::max<qint64>(cap - used, 0);
}

qint64 machineAvailable()
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly))
        return -1;
    // /proc files report size 0, so readAll() reads until the end.
    const QByteArray info = meminfo.readAll();
    const qint64 available = memInfoBytes(info, "MemAvailable:");
    return available >= 0 ? available : memInfoBytes(info, "MemFree:");
}

} // namespace

qint64 availableBytes()
{
    if (const qint64 fake = testAvailable.load(); fake >= 0)
        return fake;
    const qint64 machine = machineAvailable();
    const qint64 headroom = addressSpaceHeadroom();
    if (machine < 0)
        return headroom;
    if (headroom < 0)
        return machine;
    return std::min(machine, headroom);
}

bool canAllocate(qint64 bytes)
{
    if (bytes <= 0)
        return true;
    const qint64 available = availableBytes();
    if (available < 0)
        return true; // nothing to go by: let the allocation decide
    // A quarter of what is left stays for everything else.
    const qint64 margin = std::max(MinimumMargin, available / 4);
    return bytes <= available - margin;
}

void prepareToFill(void *data, qint64 bytes)
{
    constexpr quintptr page = 4096;
    constexpr quintptr largePage = quintptr(2) << 20;
    if (bytes < qint64(largePage / 2))
        return;
    const auto from = reinterpret_cast<quintptr>(data);
    const quintptr to = from + quintptr(bytes);
    // Only whole pages inside the buffer: the allocator's bookkeeping around
    // it is not ours to touch.
    const quintptr largeFrom = (from + largePage - 1) & ~(largePage - 1);
    const quintptr largeTo = to & ~(largePage - 1);
    if (largeFrom < largeTo)
        ::madvise(reinterpret_cast<void *>(largeFrom), largeTo - largeFrom, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
    const quintptr pageFrom = (from + page - 1) & ~(page - 1);
    const quintptr pageTo = to & ~(page - 1);
    if (pageFrom < pageTo)
        ::madvise(reinterpret_cast<void *>(pageFrom), pageTo - pageFrom, MADV_POPULATE_WRITE);
#endif
}

void setAvailableBytesForTesting(qint64 bytes)
{
    testAvailable.store(bytes < 0 ? -1 : bytes);
}

} // namespace qf::memory
