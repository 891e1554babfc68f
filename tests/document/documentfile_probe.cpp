// Runs one DocumentFile operation as an unprivileged user, for the tests of
// permission failures (root passes every permission check):
//   documentfile_probe read <path>
//   documentfile_probe write <path> <content>
// Prints the error (nothing on success) and exits 0 on success, 1 on failure,
// 2 on bad use or when privileges could not be dropped.
//
// And, as the user running it, a save that is killed midway:
//   documentfile_probe kill <path> <size> <step>
// writes size bytes to path and kills itself with SIGKILL after the given
// step of the write.
#include "document/documentfile.h"

#include <QCoreApplication>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <cstring>

#include <grp.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    if (argc == 5 && std::strcmp(argv[1], "kill") == 0) {
        QByteArray bytes(QByteArray(argv[3]).toLongLong(), Qt::Uninitialized);
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = char('a' + ('n' + i) % 26);
        const int killAt = std::atoi(argv[4]);
        int steps = 0;
        qf::DocumentFile::WriteOptions options;
        options.afterStep = [&steps, killAt] {
            if (++steps == killAt)
                ::raise(SIGKILL);
        };
        const QString error = qf::DocumentFile::write(QString::fromLocal8Bit(argv[2]), bytes, options);
        std::fputs(qPrintable(error), stdout);
        return error.isEmpty() ? 0 : 1;
    }
    if (::geteuid() == 0) {
        constexpr gid_t nogroup = 65534;
        constexpr uid_t nobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setgid(nogroup) != 0 || ::setuid(nobody) != 0) {
            std::fputs("cannot drop privileges\n", stderr);
            return 2;
        }
    }
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString error;
    if (args.size() == 3 && args.at(1) == QLatin1String("read"))
        error = qf::DocumentFile::read(args.at(2)).error;
    else if (args.size() == 4 && args.at(1) == QLatin1String("write"))
        error = qf::DocumentFile::write(args.at(2), args.at(3).toUtf8());
    else
        return 2;
    std::fputs(qPrintable(error), stdout);
    return error.isEmpty() ? 0 : 1;
}
