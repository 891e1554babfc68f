#pragma once

#include <QColor>
#include <QString>

namespace qf::texts::showpane {

// Title of the program's boxes.
inline const QString AppTitle = QStringLiteral("ZORVEX Presentation");
inline const QString Prompt = QStringLiteral("Please enter full path of introductory page.");

// The pane's colour, &H00800000&.
inline const QColor Navy(0, 0, 128);

} // namespace qf::texts::showpane
