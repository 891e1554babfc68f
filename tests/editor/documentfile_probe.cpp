// Runs one DocumentFile operation as an unprivileged user, for the tests of
// permission failures (root passes every permission check):
//   documentfile_probe read <path>
//   documentfile_probe write <path> <content>
// Prints the error (nothing on success) and exits 0 on success, 1 on failure,
// 2 on bad use or when privileges could not be dropped.
#include "editor/documentfile.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

#include <grp.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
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
