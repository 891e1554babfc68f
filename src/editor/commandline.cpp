/*
 * Reads the program's arguments before any application object or display exists, and starts the
 * editor from them. withoutGuiOptions first strips the options Qt takes for itself. parse then
 * turns what is left into a request: Help, Version, Error, or Run with an optional absolute file
 * path. print writes the help, version or error text and gives the exit code, while showEditor
 * shows the window and hands recovery and the named file to the event loop. The version text reads
 * the name and version that setApplicationIdentity sets, so that call has to come first.
 */
#include "editor/commandline.h"

#include "document/apptexts.h"
#include "document/document.h"
#include "editor/editorwindow.h"
#include "platform/helptext.h"
#include "quillforge_config.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace qf {

namespace {

// An absolute path as the shell means it: ".." leaves the folder a symbolic
// link led to, not the link's own folder, so the part before it is resolved
// through the file system; what does not exist yet can only be cleaned up by
// its text. Links elsewhere stay as written, the file's own name among them.
QString absolutePath(const QString &workingDir, const QString &argument)
{
    // A relative argument is joined to workingDir and an absolute one is kept, e.g. "/home/u" and
    // "a/../b.txt" give "/home/u/a/../b.txt" before the loop below cleans it up.
    const QString absolute = QDir(workingDir).absoluteFilePath(argument);
    QString path = QStringLiteral("/");
    // Skipping empty parts collapses doubled slashes, and the rebuilt path always starts at "/".
    for (const QString &part : absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            // The folder built so far is resolved through its links, so if /home/u/a links to
            // /data/x, "/home/u/a/.." becomes "/data"; canonicalFilePath is empty when that folder
            // does not exist, and then the parent is taken from the text alone.
            const QString real = QFileInfo(path).canonicalFilePath();
            path = QFileInfo(real.isEmpty() ? path : real).path();
            continue;
        }
        // Only the root already ends in a slash; this keeps it from being doubled.
        if (!path.endsWith(QLatin1Char('/')))
            path += QLatin1Char('/');
        path += part;
    }
    return path;
}

// What --help tells besides the options and arguments, and with it the
// manual page.
const HelpRow kFiles[] = {
    {QStringLiteral("$XDG_STATE_HOME/quillforge/"),
     QStringLiteral("Recovery journals: the unsaved text of each running editor, "
                    "in ~/.local/state/quillforge/ when XDG_STATE_HOME is not set. At start, "
                    "the text of an editor that crashed is offered: Yes opens it as an unsaved "
                    "document, No deletes it.")},
    {QStringLiteral("(no settings file)"),
     QStringLiteral("The font, the colours, the zoom and the window size last for the run only.")},
};

const HelpRow kEnvironment[] = {
    {QStringLiteral("XDG_STATE_HOME"), QStringLiteral("Where the recovery journals are kept (see Files).")},
    {QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"),
     QStringLiteral("Set to 1 to let the preview show pages when the editor runs as root. The "
                    "web engine then runs without its sandbox, so a harmful page can do more "
                    "harm; running the editor as an ordinary user is safer.")},
    {QStringLiteral("DISPLAY, WAYLAND_DISPLAY"),
     QStringLiteral("The display the editor opens on; --help and --version need none.")},
};

// The parser's own help is followed by the editor's shortcut list and the Files and Environment
// tables, each as a titled section.
QString helpSections()
{
    QList<HelpRow> keys;
    for (const auto &[key, what] : EditorWindow::keyboardShortcuts())
        keys.append({key, what});
    return helpSection(QStringLiteral("Keyboard shortcuts:"), keys)
         + helpSection(QStringLiteral("Files:"), {std::begin(kFiles), std::end(kFiles)})
         + helpSection(QStringLiteral("Environment:"), {std::begin(kEnvironment), std::end(kEnvironment)});
}

} // namespace

void CommandLine::setApplicationIdentity()
{
    QCoreApplication::setApplicationName(QStringLiteral("Quillforge"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILL_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral(QUILL_APP_ID));
}

CommandLine CommandLine::parse(const QStringList &arguments, const QString &workingDir)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(texts::CommandLineDescription);
    // Not addHelpOption(): its --help-all can only be answered by ending the
    // program from inside the parser.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, texts::CommandLineHelp);
    parser.addOption(help);
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("file"), texts::CommandLineFile, QStringLiteral("[file]"));

    // parse() reports errors instead of ending the program, so --help and --version are checked
    // even on a line with mistakes: "quillforge --bogus --help" prints the help and exits 0.
    const bool parsed = parser.parse(arguments);
    CommandLine result;
    if (parser.isSet(help)) {
        result.request = Request::Help;
        result.text = parser.helpText() + helpSections();
        return result;
    }
    if (parser.isSet(version)) {
        result.request = Request::Version;
        result.text = QCoreApplication::applicationName() + QLatin1Char(' ')
                    + QCoreApplication::applicationVersion() + QLatin1Char('\n');
        return result;
    }

    const QStringList files = parser.positionalArguments();
    QString error;
    // Checks run in order: a parser error first, then more than one file, then a file argument
    // given as an empty string.
    if (!parsed)
        error = parser.errorText();
    else if (files.size() > 1)
        error = texts::CommandLineTooManyFiles;
    else if (files.size() == 1 && files.first().isEmpty())
        error = texts::CommandLineEmptyFile;
    if (!error.isEmpty()) {
        // The program's name without its folder, e.g. "/usr/bin/quillforge" gives "quillforge"; it
        // is empty when no arguments were given.
        const QString program = arguments.isEmpty() ? QString() : QFileInfo(arguments.first()).fileName();
        result.request = Request::Error;
        result.text = program + QStringLiteral(": ") + error + QLatin1Char('\n')
                    + texts::CommandLineTryHelp.arg(program) + QLatin1Char('\n');
        return result;
    }
    // With no file named, file stays empty and the request stays Run.
    if (!files.isEmpty())
        result.file = absolutePath(workingDir, files.first());
    return result;
}

QStringList CommandLine::withoutGuiOptions(const QStringList &arguments)
{
    // Qt's GUI and X11 options, with one or two dashes.
    static const QStringList withValue = {
        QStringLiteral("platform"), QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
        QStringLiteral("plugin"), QStringLiteral("qwindowgeometry"), QStringLiteral("geometry"),
        QStringLiteral("qwindowtitle"), QStringLiteral("title"), QStringLiteral("qwindowicon"),
        QStringLiteral("icon"), QStringLiteral("display"), QStringLiteral("name"), QStringLiteral("style"),
        QStringLiteral("stylesheet"), QStringLiteral("session")};
    static const QStringList flags = {QStringLiteral("reverse"), QStringLiteral("widgetcount"),
                                      QStringLiteral("sync"), QStringLiteral("nograb"),
                                      QStringLiteral("dograb"), QStringLiteral("testability")};
    static const QStringList withEquals = {QStringLiteral("style="), QStringLiteral("stylesheet="),
                                           QStringLiteral("session="), QStringLiteral("qmljsdebugger=")};
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // Argument 0 is the program name, and anything not starting with a dash is a file; both
        // are kept.
        if (i == 0 || !argument.startsWith(QLatin1Char('-'))) {
            kept.append(argument);
            continue;
        }
        // Everything from "--" on, the "--" included, is kept untouched, so the parser reads what
        // follows as positional arguments.
        if (argument == QLatin1String("--")) {
            kept.append(arguments.mid(i));
            break;
        }
        // One or two leading dashes are dropped, so "-style" and "--style" both match "style".
        const QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
        // The option is dropped together with its value, e.g. "-style Fusion notes.txt" keeps only
        // "notes.txt".
        if (withValue.contains(name) && i + 1 < arguments.size()) {
            ++i;
            continue;
        }
        if (flags.contains(name))
            continue;
        // Forms with the value attached, such as "--style=Fusion", are matched by prefix.
        if (std::any_of(withEquals.cbegin(), withEquals.cend(),
                        [&name](const QString &prefix) { return name.startsWith(prefix); }))
            continue;
        kept.append(argument);
    }
    return kept;
}

int CommandLine::print() const
{
    // The text is converted to the locale's encoding before it is written.
    FILE *stream = request == Request::Error ? stderr : stdout;
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
    // 2 for a usage error, as shells and most tools give.
    return request == Request::Error ? 2 : 0;
}

void CommandLine::showEditor(EditorWindow &editor) const
{
    // The window is shown first, so that any prompt raised from the timer appears over it.
    editor.show();
    // Text a crashed editor left comes first; the named file opens unless
    // the user took that text back, which would otherwise be replaced at once.
    QTimer::singleShot(0, &editor, [&editor, path = file] {
        if (!editor.document().offerRecovery() && !path.isEmpty())
            editor.document().openFile(path);
    });
}

} // namespace qf
