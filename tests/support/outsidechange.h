#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>

namespace qf::test {

// What another program does to a file the editor has open. Each returns what
// the path shows afterwards ("<unreadable>" when nothing is there); other is
// a file nobody opened, for the symbolic link to lead to.
inline const QStringList kOutsideChanges = {
    QStringLiteral("appended"),
    QStringLiteral("replaced by rename"),
    QStringLiteral("deleted"),
    QStringLiteral("symbolic link swapped in"),
    QStringLiteral("rewritten, same size"),
};

inline QByteArray changeOutside(const QString &change, const QString &path, const QString &other)
{
    const auto put = [](const QString &file, const QByteArray &bytes, QIODevice::OpenMode mode) {
        QFile out(file);
        return out.open(mode) && out.write(bytes) == bytes.size();
    };
    const QByteArray before = [&path] {
        QFile in(path);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }();
    if (change == QLatin1String("appended")) {
        if (put(path, "more\r\n", QIODevice::Append))
            return before + "more\r\n";
    } else if (change == QLatin1String("replaced by rename")) {
        const QString part = path + QStringLiteral(".part");
        if (put(part, "replaced\r\n", QIODevice::WriteOnly)
            && std::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) == 0) {
            return "replaced\r\n";
        }
    } else if (change == QLatin1String("rewritten, same size")) {
        // Same inode, same size; only the time tells. A rewrite within the
        // same tick of the kernel's clock would not show, so it is set.
        struct stat old;
        if (::stat(QFile::encodeName(path).constData(), &old) == 0
            && put(path, QByteArray(before.size(), 'z'), QIODevice::WriteOnly | QIODevice::Truncate)) {
            struct timespec times[2] = {{0, UTIME_OMIT}, old.st_mtim};
            if (++times[1].tv_nsec >= 1000000000) {
                times[1].tv_sec += 1;
                times[1].tv_nsec = 0;
            }
            if (::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0)
                return QByteArray(before.size(), 'z');
        }
    } else if (change == QLatin1String("deleted")) {
        if (QFile::remove(path))
            return "<unreadable>";
    } else if (change == QLatin1String("symbolic link swapped in")) {
        if (QFile::remove(path) && QFile::link(other, path)) {
            QFile in(other);
            return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
        }
    } else if (change == QLatin1String("unchanged")) {
        return before;
    }
    return "<change failed>";
}

} // namespace qf::test
