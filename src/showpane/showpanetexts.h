#pragma once

#include <QColor>
#include <QString>

namespace qf::texts::showpane {

// Title of the program's boxes.
inline const QString AppTitle = QStringLiteral("ZORVEX Presentation");
inline const QString Prompt = QStringLiteral("Please enter full path of introductory page.");

// What --help shows.
inline const QString CommandLineDescription = QStringLiteral(
    "Shows one web page in a borderless window covering the screen. It asks for the page's full path "
    "when it starts; a double-click on the window ends it.");
inline const QString CommandLineHelp = QStringLiteral("Displays this help.");

// The pane's colour.
inline const QColor Navy(0, 0, 128);

} // namespace qf::texts::showpane
