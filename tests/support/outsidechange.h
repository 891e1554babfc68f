#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdio>

namespace qf::test {

// What another program does to a file the editor has open. Each returns what
// the path shows afterwards ("<unreadable>" when nothing is there); other is
// a file nobody opened, for the symbolic link to lead to.
inline const QStringList kOutsideChanges = {
    QStringLiteral("appended"),
    QStringLiteral("replaced by rename"),
    QStringLiteral("deleted"),
    QStringLiteral("symbolic link swapped in"),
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
