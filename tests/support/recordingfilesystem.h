/*
 * Makes the real FileSystem calls and logs each one afterwards. The object installs itself as
 * FileSystem's current instance while it lives. An open records a name for the descriptor, so
 * later write, fsync and close lines can name the file. A mutex guards the log and the descriptor
 * table, since calls may come from several threads.
 */
#pragma once

#include "document/filesystem.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <functional>

#include <fcntl.h>

namespace qf::test {

// Makes the real calls and writes each down as "<call> <name>", names being
// the last part of a path ("folder" for a folder opened to be synced). The
// test may look at the disk right after each call. In place while it lives.
class RecordingFileSystem : public FileSystem
{
public:
    RecordingFileSystem() { FileSystem::setCurrent(this); }
    ~RecordingFileSystem() override { FileSystem::setCurrent(nullptr); }

    // Calls in order; consecutive writes to one file count once.
    QStringList calls() const
    {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }
    std::function<void(const QString &call)> afterCall;

    int open(const char *path, int flags, mode_t mode) override
    {
        const int fd = FileSystem::open(path, flags, mode);
        opened(fd, path, flags);
        return fd;
    }
    int openAt(int folder, const char *name, int flags, mode_t mode) override
    {
        const int fd = FileSystem::openAt(folder, name, flags, mode);
        opened(fd, name, flags);
        return fd;
    }
    ssize_t write(int fd, const void *data, size_t size) override
    {
        const ssize_t result = FileSystem::write(fd, data, size);
        // once merges consecutive writes to one file. Three writes to "a.txt" in a row log one
        // "write a.txt", while write, fsync, write logs three lines.
        note(QStringLiteral("write ") + nameOf(fd), true);
        return result;
    }
    ssize_t writeAt(int fd, const void *data, size_t size, off_t offset) override
    {
        const ssize_t result = FileSystem::writeAt(fd, data, size, offset);
        note(QStringLiteral("write ") + nameOf(fd), true);
        return result;
    }
    int sync(int fd) override
    {
        const int result = FileSystem::sync(fd);
        note(QStringLiteral("fsync ") + nameOf(fd));
        return result;
    }
    int close(int fd) override
    {
        // The name is read before closing and the entry dropped afterwards, so a later open that
        // reuses the number does not inherit the old name.
        const QString name = nameOf(fd);
        const int result = FileSystem::close(fd);
        {
            QMutexLocker lock(&m_mutex);
            m_names.remove(fd);
        }
        note(QStringLiteral("close ") + name);
        return result;
    }
    int rename(const char *from, const char *to) override
    {
        const int result = FileSystem::rename(from, to);
        note(QStringLiteral("rename ") + lastPart(from) + QStringLiteral(" to ") + lastPart(to));
        return result;
    }
    int renameAt(int folder, const char *from, const char *to) override
    {
        const int result = FileSystem::renameAt(folder, from, to);
        note(QStringLiteral("rename ") + lastPart(from) + QStringLiteral(" to ") + lastPart(to));
        return result;
    }
    int unlink(const char *path) override
    {
        const int result = FileSystem::unlink(path);
        // Only successful unlinks are logged; the other calls are logged whatever their result.
        if (result == 0)
            note(QStringLiteral("unlink ") + lastPart(path));
        return result;
    }
    int unlinkAt(int folder, const char *name) override
    {
        const int result = FileSystem::unlinkAt(folder, name);
        if (result == 0)
            note(QStringLiteral("unlink ") + lastPart(name));
        return result;
    }

private:
    static QString lastPart(const char *path)
    {
        const QByteArray whole(path);
        // Keeps what follows the last '/', or the whole path when there is none, since -1 + 1 is
        // 0. For example, "/tmp/x/a.txt" gives "a.txt".
        return QString::fromLocal8Bit(whole.mid(whole.lastIndexOf('/') + 1));
    }
    QString nameOf(int fd) const
    {
        QMutexLocker lock(&m_mutex);
        // Descriptors not opened through this object show as "?".
        return m_names.value(fd, QStringLiteral("?"));
    }
    void opened(int fd, const char *path, int flags)
    {
        // Failed opens are neither named nor logged.
        if (fd < 0)
            return;
        const QString name = (flags & O_DIRECTORY) ? QStringLiteral("folder") : lastPart(path);
        {
            QMutexLocker lock(&m_mutex);
            m_names.insert(fd, name);
        }
        note(QStringLiteral("open ") + name);
    }
    void note(const QString &call, bool once = false)
    {
        {
            QMutexLocker lock(&m_mutex);
            if (once && !m_calls.isEmpty() && m_calls.last() == call)
                return;
            m_calls.append(call);
        }
        // The hook runs after the lock is released, so it may call calls() or look at the disk
        // without blocking on the non-recursive mutex.
        if (afterCall)
            afterCall(call);
    }

    mutable QMutex m_mutex;
    QStringList m_calls;
    QHash<int, QString> m_names;
};

} // namespace qf::test
