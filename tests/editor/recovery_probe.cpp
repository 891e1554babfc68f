// A process for the crash tests to kill at a chosen point:
//   recovery_probe journal <path>
//       keeps a journal of unsaved text for <path>, prints "journaled" and
//       runs until killed;
//   recovery_probe inplace <path> <size> <k> [nobody]
//       overwrites <path> with <size> bytes and kills itself right after the
//       k-th chunk written in place (backup copy included); with "nobody",
//       as that user, since root may create files in any folder;
//   recovery_probe replace <path> <size> <k>
//       replaces <path> with <size> bytes through a new file and kills
//       itself right after the k-th step (file made, each chunk written);
//   recovery_probe type <file> <text>
//       starts the editor as the program does with <file>, types <text> into
//       its text area, prints "journaled" once the journal is written and
//       runs until killed.
// Prints what went wrong to stderr and exits 2 on bad use.
#include "document/document.h"
#include "document/documentfile.h"
#include "document/recoveryjournal.h"
#include "editor/commandline.h"
#include "editor/editorwindow.h"
#include "fakeplatform.h"
#include "textfield/textfield.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdio>

#include <grp.h>
#include <unistd.h>

using namespace qf;

namespace {

void say(const char *text)
{
    std::fputs(text, stdout);
    std::fflush(stdout);
}

int keepJournal(const QString &path)
{
    RecoveryJournal journal([&] {
        return std::optional<RecoveredText>(RecoveredText{path, path, FileEncoding::Utf8, QStringLiteral("\r\n"),
                                                          QStringLiteral("typed before the crash")});
    });
    journal.writeNow();
    say("journaled\n");
    return QCoreApplication::exec();
}

int writeInPlace(const QString &path, qsizetype size, int killAfter)
{
    DocumentFile::WriteOptions options;
    int writes = 0;
    options.afterInPlaceWrite = [&] {
        if (++writes == killAfter)
            std::raise(SIGKILL);
    };
    const QString error = DocumentFile::write(path, QByteArray(size, 'n'), options);
    std::fputs(qPrintable(error), stderr);
    return error.isEmpty() ? 0 : 1;
}

int writeReplacing(const QString &path, qsizetype size, int killAfter)
{
    DocumentFile::WriteOptions options;
    int steps = 0;
    options.afterStep = [&] {
        if (++steps == killAfter)
            std::raise(SIGKILL);
    };
    const QString error = DocumentFile::write(path, QByteArray(size, 'n'), options);
    std::fputs(qPrintable(error), stderr);
    return error.isEmpty() ? 0 : 1;
}

int typeIntoEditor(const QString &file, const QString &text)
{
    test::FakePlatform platform;
    EditorWindow editor(platform.services);
    QObject::connect(&editor.document().journal(), &RecoveryJournal::written, [](bool ok, const QString &) {
        say(ok ? "journaled\n" : "journal failed\n");
    });
    CommandLine::parse({QStringLiteral("quillforge"), file}, QDir::currentPath()).showEditor(editor);
    // Typed once the file is in, as a user would.
    QTimer::singleShot(0, &editor, [&editor, text] {
        editor.activateWindow();
        QTest::keyClicks(&editor.field(), text);
    });
    return QApplication::exec();
}

} // namespace

int main(int argc, char *argv[])
{
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == QLatin1String("type")) {
        QApplication app(argc, argv);
        if (argc != 4)
            return 2;
        return typeIntoEditor(app.arguments().at(2), app.arguments().at(3));
    }
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (mode == QLatin1String("journal") && args.size() == 3)
        return keepJournal(args.at(2));
    if (mode == QLatin1String("inplace") && (args.size() == 5 || args.size() == 6)) {
        if (args.size() == 6 && ::geteuid() == 0) {
            constexpr gid_t nogroup = 65534;
            constexpr uid_t nobody = 65534;
            if (::setgroups(0, nullptr) != 0 || ::setgid(nogroup) != 0 || ::setuid(nobody) != 0)
                return 2;
        }
        return writeInPlace(args.at(2), args.at(3).toLongLong(), args.at(4).toInt());
    }
    if (mode == QLatin1String("replace") && args.size() == 5)
        return writeReplacing(args.at(2), args.at(3).toLongLong(), args.at(4).toInt());
    std::fputs("bad use\n", stderr);
    return 2;
}
