/*
 * Tests how the editor handles its command line. CommandLine::parse turns argv and a working
 * folder into four things: a request (Run, Help, Version or Error), an absolute file path, the
 * text to print and whether only that text is wanted. showEditor then shows an EditorWindow and,
 * when a file was named, opens it once the event loop runs. The parse slots work on fixed strings
 * alone. The window slots make real files in temporary folders, drive an EditorWindow over a
 * FakePlatform, and read back its caption, field text, document fields and the messages and
 * dialogs the fakes recorded. The last slot starts the built programs as child processes with
 * every display variable removed from their environment.
 */
#include "document/document.h"
#include "document/documentfile.h"
#include "editor/commandline.h"
#include "editor/editorwindow.h"
#include "fakeplatform.h"
#include "quillforge_config.h"
#include "textfield/textfield.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenuBar>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

using namespace qf;

// Lets the data-driven parse test carry a Request value in a QTest column; QFETCH can only read
// types that are declared as metatypes this way.
Q_DECLARE_METATYPE(qf::CommandLine::Request)

namespace {

// Caption of a window that has opened nothing; rows that expect no file to be loaded compare
// against it, while a loaded file's caption starts with 1.3 instead.
const QString kStartCaption = QStringLiteral("Quillforge 1.2 - [New Web_Page]");
// Title every message box in these tests is expected to carry.
const QString kTitle = QStringLiteral("ZORVEX Quillforge 1.3");
// Used only as text by the parse rows: each expected path is this folder joined with the argument
// and cleaned, so nothing on disk is read.
const QString kWorkingDir = QStringLiteral("/home/pat/site");

} // namespace

// Each private slot is a test QTest runs in declaration order; a slot with a _data partner runs
// once per row of that table.
class TestCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void parse_data();
    void parse();
    void helpText();
    void errorText();
    void noArgumentStartsAsBefore();
    void namedFileOpensAsOpenDoes_data();
    void namedFileOpensAsOpenDoes();
    void namedFileThatCannotBeOpened_data();
    void namedFileThatCannotBeOpened();
    void namedFileWithNonUtf8Name();
    void dotDotMeansWhatTheShellMeans_data();
    void dotDotMeansWhatTheShellMeans();
    void namedFileStartsAFreshHistory();
    void answersWithoutDisplay_data();
    void answersWithoutDisplay();

private:
    // A member, so the folder outlives every slot; QTemporaryDir deletes it when the test object
    // is destroyed at the end of the run.
    QTemporaryDir m_stateHome;
};

void TestCommandLine::initTestCase()
{
    // Start-up looks for what crashed editors left: none here.
    QVERIFY(m_stateHome.isValid());
    // Set once, before any slot builds a window, so every editor made later sees this empty state
    // folder.
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_stateHome.path()));
    // setApplicationIdentity must fill in the version and desktop file name that later help,
    // version and window code read; the two checks tie them to the build configuration.
    CommandLine::setApplicationIdentity();
    QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral(QUILL_VERSION));
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral(QUILL_APP_ID));
}

// Each row gives the arguments after the program name, the request parse must choose and the
// absolute file it must give; file is empty unless a file is to be opened.
void TestCommandLine::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<CommandLine::Request>("request");
    QTest::addColumn<QString>("file");

    using R = CommandLine::Request;
    // An empty QString, what parse leaves in file for help, version, errors and a run with no
    // file.
    const QString none;
    QTest::newRow("nominal: no argument") << QStringList{} << R::Run << none;
    QTest::newRow("nominal: absolute path")
        << QStringList{"/srv/www/index.html"} << R::Run << QStringLiteral("/srv/www/index.html");
    QTest::newRow("nominal: relative path")
        << QStringList{"page.html"} << R::Run << QStringLiteral("/home/pat/site/page.html");
    // '.' parts vanish and '..' removes the working folder's last part, so the result is
    // other/page.html beside the working folder rather than inside it.
    QTest::newRow("nominal: relative path up and down")
        << QStringList{"./../other/./page.html"} << R::Run << QStringLiteral("/home/pat/other/page.html");
    QTest::newRow("nominal: path with spaces")
        << QStringList{"My Pages/index page.html"} << R::Run
        << QStringLiteral("/home/pat/site/My Pages/index page.html");
    // parse does not look at the disk; a file that is not there is still named, and the failure
    // comes later when the editor tries to open it.
    QTest::newRow("nominal: a file that does not exist is still named")
        << QStringList{"missing.html"} << R::Run << QStringLiteral("/home/pat/site/missing.html");
    // '--' ends the options, so the name that starts with a dash is taken as a file and made
    // absolute like any other.
    QTest::newRow("edge: file name starting with a dash after --")
        << QStringList{"--", "-draft.html"} << R::Run << QStringLiteral("/home/pat/site/-draft.html");
    QTest::newRow("nominal: --help") << QStringList{"--help"} << R::Help << none;
    QTest::newRow("nominal: -h") << QStringList{"-h"} << R::Help << none;
    QTest::newRow("nominal: --version") << QStringList{"--version"} << R::Version << none;
    QTest::newRow("nominal: -v") << QStringList{"-v"} << R::Version << none;
    // Help and version answer alone: a file beside them is dropped, and help is chosen even when
    // an unknown option comes before it, so no error is reported.
    QTest::newRow("edge: help beside a file") << QStringList{"page.html", "--help"} << R::Help << none;
    QTest::newRow("edge: help wins over an unknown option")
        << QStringList{"--frobnicate", "--help"} << R::Help << none;
    // Each error row leaves file empty; two files and an empty name are rejected as usage errors
    // rather than opened.
    QTest::newRow("robustness: unknown option") << QStringList{"--frobnicate"} << R::Error << none;
    QTest::newRow("robustness: two files") << QStringList{"a.html", "b.html"} << R::Error << none;
    QTest::newRow("robustness: empty file name") << QStringList{""} << R::Error << none;
}

void TestCommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(CommandLine::Request, request);
    QFETCH(QString, file);

    // parse expects argv[0] first, as the process gets it; the table rows leave it out so they
    // stay short.
    arguments.prepend(QStringLiteral("quillforge"));
    const CommandLine line = CommandLine::parse(arguments, kWorkingDir);
    QCOMPARE(line.request, request);
    QCOMPARE(line.file, file);
    // Run never carries text to print, and every other request always does, errors included.
    QCOMPARE(line.text.isEmpty(), request == CommandLine::Request::Run);
    // asksOnlyForText is true only for help and version; an error also carries text but is not a
    // plain answer.
    QCOMPARE(line.asksOnlyForText(), request == CommandLine::Request::Help || request == CommandLine::Request::Version);
}

void TestCommandLine::helpText()
{
    const CommandLine help = CommandLine::parse({QStringLiteral("quillforge"), QStringLiteral("--help")}, kWorkingDir);
    // The usage line ends with the optional options and the one optional file.
    QVERIFY2(help.text.contains(QLatin1String(" [options] [file]\n")), qPrintable(help.text));
    for (const char *expected : {"-h, --help", "-v, --version", "file ",
                                 "A plain-text editor for hand-written web pages"})
        QVERIFY2(help.text.contains(QLatin1String(expected)), expected);
    // Every shortcut the window's menus have is told, with its item, and so
    // are the text area's own keys, the journals' folder and the settings
    // the engine reads from the environment.
    const QString keys = help.text.section(QStringLiteral("\nKeyboard shortcuts:\n"), 1).section(QStringLiteral("\n\n"), 0, 0);
    // A real window over fake services supplies the menus whose shortcuts the help must list, so
    // the text and the menus cannot drift apart unnoticed.
    test::FakePlatform platform;
    EditorWindow editor(platform.services);
    int told = 0;
    // findChildren searches the whole object tree below the menu bar, so actions in its menus are
    // found too; actions with no shortcut are skipped.
    for (const QAction *action : editor.menuBar()->findChildren<QAction *>()) {
        if (action->shortcut().isEmpty())
            continue;
        // Rows are indented two spaces and name the key in PortableText form, such as "  Ctrl+S ",
        // so the text does not depend on the locale.
        const QString row = QStringLiteral("  %1 ").arg(action->shortcut().toString(QKeySequence::PortableText));
        // Mnemonic ampersands are dropped, so "&Open" must appear in the help as "Open".
        const QString caption = action->text().remove(QLatin1Char('&'));
        // A row must start with the key, then spaces and some description, then " > " and the
        // item's caption at the end of the line; MultilineOption lets $ match at each line break
        // inside the block.
        QVERIFY2(keys.contains(QRegularExpression(QRegularExpression::escape(row) + QStringLiteral(" *\\S.* > ")
                                                  + QRegularExpression::escape(caption) + QLatin1Char('$'),
                                                  QRegularExpression::MultilineOption)),
                 qPrintable(row + caption + QStringLiteral(" not in\n") + keys));
        // Counts the actions checked, so the total below covers every menu shortcut.
        ++told;
    }
    // Fixes how many menu shortcuts there are; adding or removing one fails here until the help
    // text and this number are changed together.
    QCOMPARE(told, 13);
    // Laid out for a terminal as the options are.
    for (const QString &line : help.text.section(QStringLiteral("\nKeyboard shortcuts:\n"), 1).split(QLatin1Char('\n')))
        QVERIFY2(line.size() <= 79, qPrintable(line));
    // Keys the text area handles itself rather than the menus; a second key for the same step is
    // listed after a comma.
    for (const char *expected : {"  Ctrl+Z ", "  Ctrl+Y, Ctrl+Shift+Z ", "  Ctrl+0 "})
        QVERIFY2(keys.contains(QLatin1String(expected)), expected);
    // The journals' folder is shown through the variable's name, not expanded to this run's
    // temporary path.
    QVERIFY(help.text.contains(QLatin1String("\nFiles:\n  $XDG_STATE_HOME/quillforge/ ")));
    QVERIFY(help.text.contains(QLatin1String("\nEnvironment:\n")));
    // The help also names the variables the web engine reads, indented like the options.
    QVERIFY(help.text.contains(QLatin1String("\n  QTWEBENGINE_DISABLE_SANDBOX ")));

    const CommandLine version = CommandLine::parse({QStringLiteral("quillforge"), QStringLiteral("-v")}, kWorkingDir);
    // Version output is the program name, the build's version and one newline, nothing more.
    QCOMPARE(version.text, QStringLiteral("Quillforge " QUILL_VERSION "\n"));
}

void TestCommandLine::errorText()
{
    // argv[0] is a full path here, yet the message starts with its last part only.
    const CommandLine unknown = CommandLine::parse(
        {QStringLiteral("/usr/bin/quillforge"), QStringLiteral("--frobnicate")}, kWorkingDir);
    // Each usage error is two lines: the program name and the reason, then a pointer to --help.
    QCOMPARE(unknown.text, QStringLiteral("quillforge: Unknown option 'frobnicate'.\n"
                                          "Try 'quillforge --help' for more information.\n"));
    const CommandLine two = CommandLine::parse(
        {QStringLiteral("quillforge"), QStringLiteral("a.html"), QStringLiteral("b.html")}, kWorkingDir);
    // Two files fail with their own reason, in the same two-line form.
    QCOMPARE(two.text, QStringLiteral("quillforge: Only one file can be opened at a time.\n"
                                      "Try 'quillforge --help' for more information.\n"));
}

// The same window, caption, geometry and state as an editor shown plainly,
// and nothing asked or shown once the event loop has run.
void TestCommandLine::noArgumentStartsAsBefore()
{
    // The first window is shown the plain way and serves as the reference for size and position.
    test::FakePlatform platform;
    EditorWindow plain(platform.services);
    plain.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plain));

    // A second window over the same platform, shown through the command line with no file named.
    EditorWindow editor(platform.services);
    CommandLine::parse({QStringLiteral("quillforge")}, kWorkingDir).showEditor(editor);
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    // Runs any work showEditor queued, so a stray message or dialog would already be recorded when
    // the checks below run.
    QCoreApplication::processEvents();

    QCOMPARE(editor.windowTitle(), kStartCaption);
    // Size and position must match the plainly shown window, for the window and for the text field
    // inside it.
    QCOMPARE(editor.size(), plain.size());
    QCOMPARE(editor.pos(), plain.pos());
    QCOMPARE(editor.field().size(), plain.field().size());
    QCOMPARE(editor.field().Text(), QString());
    // A run with no file leaves a new, unnamed document that has no path.
    QCOMPARE(editor.document().DocumentName, QStringLiteral("New Web_Page"));
    QCOMPARE(editor.document().DocumentPath, QString());
    // 0 means unchanged; the document tests expect -1 after typing.
    QCOMPARE(editor.document().DocumentChanged, 0);
    QVERIFY(platform.messages.messages.isEmpty());
    QVERIFY(platform.commonDialog.fileRequests.isEmpty());
}

void TestCommandLine::namedFileOpensAsOpenDoes_data()
{
    QTest::addColumn<QString>("argument"); // relative to the working folder
    QTest::addColumn<QString>("relativePath");

    QTest::newRow("nominal: relative path") << QStringLiteral("page.html") << QStringLiteral("page.html");
    QTest::newRow("nominal: path with spaces")
        << QStringLiteral("My Pages/index page.html") << QStringLiteral("My Pages/index page.html");
    // The file lies outside the working folder, in a sibling folder, so '..' must be resolved
    // against the working folder.
    QTest::newRow("edge: batch file from a sibling folder")
        << QStringLiteral("../scripts/START.BAT") << QStringLiteral("../scripts/START.BAT");
}

void TestCommandLine::namedFileOpensAsOpenDoes()
{
    QFETCH(QString, argument);
    QFETCH(QString, relativePath);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    // The working folder is a subfolder of the root, so ../scripts stays inside the temporary
    // root.
    const QString workingDir = root.filePath(QStringLiteral("site"));
    // cleanPath gives the absolute path parse must produce; for example
    // root/site/../scripts/START.BAT becomes root/scripts/START.BAT.
    const QString path = QDir::cleanPath(workingDir + QLatin1Char('/') + relativePath);
    // The file's folder and the working folder are made separately because, in the sibling row,
    // neither one contains the other.
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QVERIFY(QDir().mkpath(workingDir));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Written with CR LF and a final line break; the field shows the text without that last break.
    file.write("<html>\r\n<body>Hello</body>\r\n</html>\r\n");
    file.close();

    test::FakePlatform platform;
    EditorWindow editor(platform.services);
    // parse runs before showEditor, so the path can be checked on its own first.
    const CommandLine line = CommandLine::parse({QStringLiteral("quillforge"), argument}, workingDir);
    QCOMPARE(line.file, path);
    line.showEditor(editor);
    QVERIFY(QTest::qWaitForWindowExposed(&editor));

    // QTRY waits because the file is opened only after the event loop runs; the caption then shows
    // the full path.
    QTRY_COMPARE(editor.windowTitle(), QStringLiteral("Quillforge 1.3 - [%1]").arg(path));
    QCOMPARE(editor.field().Text(), QStringLiteral("<html>\r\n<body>Hello</body>\r\n</html>"));
    QCOMPARE(editor.document().DocumentPath, path);
    // DocumentName holds the full path as well, not only the file name.
    QCOMPARE(editor.document().DocumentName, path);
    QCOMPARE(editor.document().DocumentChanged, 0);
    // A good open shows no message and no dialog.
    QVERIFY(platform.messages.messages.isEmpty());
    QVERIFY(platform.commonDialog.fileRequests.isEmpty());
}

void TestCommandLine::namedFileThatCannotBeOpened_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<bool>("makeFolder");

    // A folder named like a page fails in the same way as a file that is not there.
    QTest::newRow("robustness: missing file") << QStringLiteral("missing page.html") << false;
    QTest::newRow("robustness: a folder") << QStringLiteral("pages") << true;
}

// Open's message with the absolute path, over the shown window; the editor
// stays a new document with its start caption.
void TestCommandLine::namedFileThatCannotBeOpened()
{
    QFETCH(QString, argument);
    QFETCH(bool, makeFolder);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Only the folder row makes anything on disk; the missing-file row leaves the folder empty.
    if (makeFolder)
        QVERIFY(QDir(dir.path()).mkdir(argument));
    // The message must name this absolute path, even though the argument was relative.
    const QString path = dir.filePath(argument);

    test::FakePlatform platform;
    EditorWindow editor(platform.services);
    CommandLine::parse({QStringLiteral("quillforge"), argument}, dir.path()).showEditor(editor);
    QVERIFY(editor.isVisible());
    // The open is deferred: showEditor returns with the window visible and no message yet, and the
    // failure is reported from the event loop.
    QVERIFY(platform.messages.messages.isEmpty());

    // Exactly one message: the open error with style 0 and the usual title, and no dialog after
    // it.
    QTRY_COMPARE(platform.messages.messages.size(), 1);
    QCOMPARE(platform.messages.messages.first(),
             (test::FakeMessageBoxes::Message{QStringLiteral("Error #200 - Error opening file ") + path, 0, kTitle}));
    // The failed open leaves the document exactly as a fresh start does.
    QCOMPARE(editor.windowTitle(), kStartCaption);
    QCOMPARE(editor.field().Text(), QString());
    QCOMPARE(editor.document().DocumentPath, QString());
    QCOMPARE(editor.document().DocumentName, QStringLiteral("New Web_Page"));
    QCOMPARE(editor.document().DocumentChanged, 0);
}

// A Latin-1 name, as the program gets it in argv, opens the file it names.
void TestCommandLine::namedFileWithNonUtf8Name()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A raw byte name that is not valid UTF-8, built in the file system's own encoding, so the
    // QString route cannot be used to make it.
    const QByteArray native = QFile::encodeName(dir.path()) + "/caf\xe9.html";
    // POSIX calls take the bytes as they are; O_EXCL makes sure a fresh file is created rather
    // than an old one reused.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    // Five bytes: the tag and CR LF, which the field shows without the break.
    const bool written = ::write(fd, "<p>\r\n", 5) == 5;
    ::close(fd);
    QVERIFY(written);

    test::FakePlatform platform;
    EditorWindow editor(platform.services);
    const CommandLine line =
        CommandLine::parse({QStringLiteral("quillforge"), DocumentFile::pathFromNative("caf\xe9.html")}, dir.path());
    QCOMPARE(DocumentFile::nativePath(line.file), native);
    line.showEditor(editor);
    // Waits for the deferred open to set the path before the file is removed.
    QTRY_COMPARE(editor.document().DocumentPath, line.file);
    // Removed before the checks below, since a failing QCOMPARE returns at once and would leave
    // the file behind.
    const bool removed = ::unlink(native.constData()) == 0; // QTemporaryDir cannot remove it
    QCOMPARE(editor.field().Text(), QStringLiteral("<p>"));
    QVERIFY(platform.messages.messages.isEmpty());
    QVERIFY(removed);
}

// In a temporary root: site/ (the working folder) holds page.html and link,
// a symbolic link to real/sub; real/ holds its own page.html.
void TestCommandLine::dotDotMeansWhatTheShellMeans_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("expected"); // relative to the root

    // Physically site/link/.. is real, so real/page.html is opened, not the site/page.html that
    // cleaning the text alone would give.
    QTest::newRow("mended: .. after a link leaves the folder it leads to")
        << QStringLiteral("link/../page.html") << QStringLiteral("real/page.html");
    QTest::newRow("mended: . and .. after a link") << QStringLiteral("./link/./../page.html")
                                                   << QStringLiteral("real/page.html");
    // With no '..' after it, the link is kept in the path as written rather than resolved.
    QTest::newRow("nominal: a link with no .. after it stays as written")
        << QStringLiteral("link/inner.html") << QStringLiteral("site/link/inner.html");
    QTest::newRow("nominal: .. in plain folders") << QStringLiteral("../site/page.html")
                                                  << QStringLiteral("site/page.html");
    // When a part before '..' does not exist there is nothing to follow, so '..' just removes the
    // text before it.
    QTest::newRow("edge: .. after a missing folder goes by the text")
        << QStringLiteral("missing/../page.html") << QStringLiteral("site/page.html");
}

void TestCommandLine::dotDotMeansWhatTheShellMeans()
{
    QFETCH(QString, argument);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The canonical root, so a temporary folder reached through a link does not change what the
    // expected paths look like.
    const QString root = QFileInfo(dir.path()).canonicalFilePath();
    QVERIFY(QDir(root).mkpath(QStringLiteral("site")));
    QVERIFY(QDir(root).mkpath(QStringLiteral("real/sub")));
    // site/link points at real/sub, so link/.. leads to real, not to site.
    QVERIFY(QFile::link(root + QStringLiteral("/real/sub"), root + QStringLiteral("/site/link")));
    for (const QString &name : {QStringLiteral("site/page.html"), QStringLiteral("real/page.html"),
                                QStringLiteral("real/sub/inner.html")}) {
        QFile file(root + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Each file holds its own name relative to the root, so the field text shows which file
        // was opened.
        file.write(name.toUtf8() + "\r\n");
    }

    const CommandLine line =
        CommandLine::parse({QStringLiteral("quillforge"), argument}, root + QStringLiteral("/site"));
    QCOMPARE(line.file, root + QLatin1Char('/') + expected);

    // The editor opens the file the shell would.
    test::FakePlatform platform;
    EditorWindow editor(platform.services);
    line.showEditor(editor);
    QTRY_COMPARE(editor.document().DocumentPath, line.file);
    // Canonical path minus the root and its slash, for example real/page.html: the text the opened
    // file holds, without its line break.
    const QString shown = QFileInfo(line.file).canonicalFilePath().mid(root.size() + 1);
    QCOMPARE(editor.field().Text(), shown);
    QVERIFY(platform.messages.messages.isEmpty());
}

// The file named on the command line is loaded, not typed: Ctrl+Z does not
// take it away again.
void TestCommandLine::namedFileStartsAFreshHistory()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("p.html")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<p>an hour of work</p>\r\n");
    file.close();

    test::FakePlatform platform;
    EditorWindow editor(platform.services);
    CommandLine::parse({QStringLiteral("quillforge"), QStringLiteral("p.html")}, dir.path()).showEditor(editor);
    QTRY_COMPARE(editor.field().Text(), QStringLiteral("<p>an hour of work</p>"));
    // Loading must not leave an undo step that Ctrl+Z could take back.
    QVERIFY(!editor.field().isUndoAvailable());
    // A real key press through the field, so the shortcut path is checked and not only the undo
    // state.
    QTest::keyClick(&editor.field(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(editor.field().Text(), QStringLiteral("<p>an hour of work</p>"));
    // The document stays unchanged after the key.
    QCOMPARE(editor.document().DocumentChanged, 0);
}

void TestCommandLine::answersWithoutDisplay_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output"); // how stdout, or else stderr, starts

    // Paths of the built programs, taken from the build configuration.
    const QString editor = QStringLiteral(QUILL_MAIN_PATH);
    const QString showpane = QStringLiteral(QUILL_SHOWPANE_PATH);
    // Usage errors exit with 2; the message starts with the last part of argv[0], here "main".
    QTest::newRow("editor: unknown option") << editor << QStringList{"--bogus"} << 2
                                            << QStringLiteral("main: Unknown option 'bogus'.\n");
    QTest::newRow("editor: two files") << editor << QStringList{"a.html", "b.html"} << 2
                                       << QStringLiteral("main: Only one file can be opened at a time.\n");
    QTest::newRow("editor: empty file name") << editor << QStringList{""} << 2
                                             << QStringLiteral("main: The file name is empty.\n");
    // Qt's own options and their values are skipped, so only --bogus is reported.
    QTest::newRow("editor: Qt's own options left to Qt") << editor << QStringList{"-style", "fusion", "--bogus"}
                                                         << 2 << QStringLiteral("main: Unknown option 'bogus'.\n");
    // A valid request needs a window: with no display the program exits with 1 and says so.
    QTest::newRow("editor: a file, and no display to show it on")
        << editor << QStringList{"page.html"} << 1 << QStringLiteral("main: No display could be opened.\n");
    // Help prints argv[0] in full, unlike the error messages.
    QTest::newRow("editor: help") << editor << QStringList{"--help"} << 0
                                  << QStringLiteral("Usage: %1 [options] [file]\n").arg(editor);
    // Version is answered after Qt options, with no display needed.
    QTest::newRow("editor: version after a Qt option") << editor << QStringList{"-platform", "xcb", "--version"}
                                                       << 0 << QStringLiteral("Quillforge " QUILL_VERSION "\n");
    // The second program takes no file, so its usage line ends at [options].
    QTest::newRow("showpane: help") << showpane << QStringList{"--help"} << 0
                                    << QStringLiteral("Usage: %1 [options]\n").arg(showpane);
    QTest::newRow("showpane: -h") << showpane << QStringList{"-h"} << 0
                                  << QStringLiteral("Usage: %1 [options]\n").arg(showpane);
    QTest::newRow("showpane: version") << showpane << QStringList{"--version"} << 0
                                       << QStringLiteral("showpane " QUILL_VERSION "\n");
}

// Usage errors and help are answered on a terminal with no display at all.
void TestCommandLine::answersWithoutDisplay()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With these removed Qt has no display to connect to, whichever platform it would pick.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // A program that waits for a display instead of answering fails here after 30 seconds.
    QVERIFY(process.waitForFinished(30000));
    const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    // NormalExit, so a crash or abort cannot pass with a matching exit code.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == exitCode, qPrintable(QString::number(process.exitCode()) + QLatin1Char(' ') + err));
    // Success answers on stdout and failures on stderr; only the start is compared because help
    // goes on for many lines.
    QVERIFY2((exitCode == 0 ? out : err).startsWith(output), qPrintable(out + err));
}

QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
