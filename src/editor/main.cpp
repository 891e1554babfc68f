#include "document/documentfile.h"
#include "editor/commandline.h"
#include "editor/editorwindow.h"
#include "platform/desktoplauncher.h"
#include "platform/qtplatform.h"
#include "platform/services.h"
#include "platform/webbrowser.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <cstdlib>

namespace {

// The arguments as given, where QCoreApplication::arguments() would put
// U+FFFD in a file name that is not valid UTF-8 and so lose the file.
QStringList nativeArguments(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(qf::DocumentFile::pathFromNative(argv[i]));
    return arguments;
}

// While the application connects to the display: Qt's platform plugin ends
// the process with abort() when there is none. Its messages are held back so
// that the one line that tells the user why comes first.
QtMessageHandler g_previousHandler = nullptr;
QByteArray g_programName;
QList<std::pair<QtMsgType, QString>> g_heldMessages;

void noDisplayHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtFatalMsg) {
        g_heldMessages.append({type, message});
        return;
    }
    (void)context;
    std::fprintf(stderr, "%s: No display could be opened.\n", g_programName.constData());
    for (const auto &held : std::as_const(g_heldMessages))
        std::fprintf(stderr, "%s\n", held.second.toLocal8Bit().constData());
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
    std::_Exit(1);
}

void releaseHeldMessages()
{
    qInstallMessageHandler(g_previousHandler);
    const QMessageLogContext context;
    for (const auto &[type, message] : std::as_const(g_heldMessages)) {
        if (g_previousHandler)
            g_previousHandler(type, context, message);
    }
    g_heldMessages.clear();
}

} // namespace

int main(int argc, char *argv[])
{
    qf::CommandLine::setApplicationIdentity();

    // --help, --version and every usage error answer without a display, so
    // they work on any terminal; the GUI's own options (-platform, -style...)
    // are left for QApplication.
    QStringList raw;
    for (int i = 0; i < argc; ++i)
        raw.append(QString::fromLocal8Bit(argv[i]));
    using qf::CommandLine;
    if (CommandLine::parse(CommandLine::withoutGuiOptions(raw), QDir::currentPath()).request
        != CommandLine::Request::Run) {
        QCoreApplication app(argc, argv);
        return CommandLine::parse(CommandLine::withoutGuiOptions(QCoreApplication::arguments()),
                                  QDir::currentPath())
            .print();
    }

    // Under the GTK platform theme, GTK would register a second, empty
    // application with the accessibility bus beside Qt's own.
    if (!qEnvironmentVariableIsSet("NO_AT_BRIDGE"))
        qputenv("NO_AT_BRIDGE", "1");
    g_programName = QByteArray(argv[0]).mid(QByteArray(argv[0]).lastIndexOf('/') + 1);
    g_previousHandler = qInstallMessageHandler(noDisplayHandler);
    QApplication app(argc, argv);
    releaseHeldMessages();
    // The application took its own options off argv.
    const qf::CommandLine commandLine = qf::CommandLine::parse(nativeArguments(argc, argv), QDir::currentPath());
    if (commandLine.request != qf::CommandLine::Request::Run)
        return commandLine.print();
    // The editor decides itself when it ends (its close step may refuse).
    QApplication::setQuitOnLastWindowClosed(false);

    qf::QtMessageBoxes messages;
    qf::QtClipboard clipboard;
    qf::QtCommonDialog commonDialog;
    qf::DesktopLauncher launcher;
    qf::WebBrowserFactory browsers;
    qf::Services services{messages, messages, clipboard, commonDialog, launcher, browsers};

    qf::EditorWindow editor(services);
    QObject::connect(&editor, &qf::EditorWindow::ended, &app, [] { QCoreApplication::exit(0); },
                     Qt::QueuedConnection);
    commandLine.showEditor(editor);
    return app.exec();
}
