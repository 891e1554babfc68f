/*
 * Holds the showpane program's visible strings and the pane's colour. These are the prompt and box
 * title used by the load steps, the --help description, and the term-and-explanation pairs that
 * main.cpp appends as help sections after the options.
 */
#pragma once

#include <QColor>
#include <QString>

namespace qf::texts::showpane {

// Title of the program's boxes.
inline const QString AppTitle = QStringLiteral("ZORVEX Presentation");
// Shown by the load steps' input box; its answer goes straight to the browser.
inline const QString Prompt = QStringLiteral("Please enter full path of introductory page.");

// What --help shows.
inline const QString CommandLineDescription = QStringLiteral(
    "Shows one web page in a borderless window covering the screen. It asks for the page's full path "
    "when it starts; a double-click on the window ends it.");
// Describes the -h/--help option, which the parser lists among the options.
inline const QString CommandLineHelp = QStringLiteral("Displays this help.");
// Sections of --help after the options, as term and explanation.
inline const QString MouseHeading = QStringLiteral("Keys and mouse:");
inline const QString DoubleClick = QStringLiteral("double-click");
inline const QString DoubleClickEnds = QStringLiteral("Ends the program; it has no keys of its own.");
inline const QString FilesHeading = QStringLiteral("Files:");
inline const QString NoFiles = QStringLiteral("(none)");
inline const QString NothingWritten = QStringLiteral("It writes no file and keeps nothing between runs.");
inline const QString EnvironmentHeading = QStringLiteral("Environment:");
inline const QString SandboxVariable = QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX");
inline const QString SandboxExplained = QStringLiteral(
    "Set to 1 to let the page be shown when the program runs as root. The web engine then runs "
    "without its sandbox, so a harmful page can do more harm; running it as an ordinary user is safer.");
// One help term covers both variables; the explanation applies to either.
inline const QString DisplayVariable = QStringLiteral("DISPLAY, WAYLAND_DISPLAY");
inline const QString DisplayExplained = QStringLiteral(
    "The display the window opens on; --help and --version need none.");

// The pane's colour.
inline const QColor Navy(0, 0, 128);

} // namespace qf::texts::showpane
