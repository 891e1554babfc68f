/*
 * Starts the presentation program. A request for help or version text is answered with only a core
 * application and printed to standard output. Otherwise a widget application builds the pane with
 * message boxes and a browser factory, runs its load steps, shows the pane and runs the event
 * loop. Quitting when the last window closes is turned off, so the loop ends through the pane's
 * ended signal.
 */
#include "platform/helptext.h"
#include "platform/qtplatform.h"
#include "platform/webbrowser.h"
#include "quillforge_config.h"
#include "showpane/presentationwindow.h"
#include "showpane/showpanetexts.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>
#include <cstring>

namespace {

// Any argument that exactly matches one of the four spellings counts, wherever it stands. A
// combined form such as -hv does not count.
bool asksOnlyForText(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        for (const char *option : {"-h", "--help", "-v", "--version"}) {
            if (std::strcmp(argv[i], option) == 0)
                return true;
        }
    }
    return false;
}

// --help and --version answer without a display, so they work on any terminal.
int printText(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("showpane"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILL_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(qf::texts::showpane::CommandLineDescription);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  qf::texts::showpane::CommandLineHelp);
    parser.addOption(help);
    parser.addVersionOption();
    // parse is used rather than process, so an unknown option is ignored instead of ending the
    // program, and the help or version text is built here.
    parser.parse(QCoreApplication::arguments());
    namespace t = qf::texts::showpane;
    const QString text = parser.isSet(help)
        ? parser.helpText() + qf::helpSection(t::MouseHeading, {{t::DoubleClick, t::DoubleClickEnds}})
              + qf::helpSection(t::FilesHeading, {{t::NoFiles, t::NothingWritten}})
              + qf::helpSection(t::EnvironmentHeading, {{t::SandboxVariable, t::SandboxExplained},
                                                        {t::DisplayVariable, t::DisplayExplained}})
        : QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion()
              + QLatin1Char('\n');
    // The text is converted through the local 8-bit encoding, so the terminal receives it in its
    // own character set.
    std::fputs(text.toLocal8Bit().constData(), stdout);
    return 0;
}

} // namespace

#include <cstdio>
#include <cstring>

namespace {

const char kUsage[] = "Usage: %s [--help]\n"
                      "Asks for a web page and shows it in a borderless window.\n"
                      "Double-click the page to close it.\n";

} // namespace

int main(int argc, char *argv[])
{
    if (asksOnlyForText(argc, argv))
        return printText(argc, argv);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("showpane"));
    // Matches the window to its menu entry.
    QGuiApplication::setDesktopFileName(QStringLiteral(QUILL_APP_ID ".showpane"));
    // Only the double-click on the pane ends the program; the prompt closing
    // before the pane is shown must not.
    QApplication::setQuitOnLastWindowClosed(false);

    qf::QtMessageBoxes boxes;
    qf::WebBrowserFactory browsers;
    qf::PresentationWindow frm_bg(boxes, browsers);
    // exit(0) makes app.exec() return 0, which main then returns.
    QObject::connect(&frm_bg, &qf::PresentationWindow::ended, &app, [] { QCoreApplication::exit(0); });

    // The load steps run before show: they fix the pane's size and position and ask for the page
    // in a prompt, so the pane first appears already placed.
    frm_bg.runLoadSteps();
    frm_bg.show();
    // Nothing else gives the unmanaged pane the keyboard.
    frm_bg.activateWindow();
    return app.exec();
}
