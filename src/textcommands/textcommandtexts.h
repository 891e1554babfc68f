#pragma once

#include <QString>

// The fixed texts of the text area's own commands: Go to Line, Close Tag and
// opening the linked page.
namespace qf::texts {

// Go to Line
inline const QString GoToLineItem = QStringLiteral("Go to Line...");
inline const QString GoToLineCaption = QStringLiteral("Go to Line");
// %1: the last line.
inline const QString GoToLineLabel = QStringLiteral("&Line (1 - %1), or line:column:");
inline const QString GoToLineOk = QStringLiteral("OK");
inline const QString GoToLineCancel = QStringLiteral("Cancel");
// %1: the last line.
inline const QString GoToLineEmpty = QStringLiteral("Type a line number from 1 to %1.");
// %1: what was typed.
inline const QString GoToLineJunk = QStringLiteral("\"%1\" is not a line number: type a line, or a line and a column (120:7).");
// %1: the line asked for, %2: the last line.
inline const QString GoToLineBeyond = QStringLiteral("There is no line %1: the lines are 1 to %2.");
// %1: the line, %2: its last column.
inline const QString GoToColumnBeyond = QStringLiteral("Line %1 has columns 1 to %2.");

// Close Tag; %1: the element's name as its start tag writes it.
inline const QString CloseTagItem = QStringLiteral("Close <%1>");

// Opening the linked page; %1: the file's name.
inline const QString OpenLinkedItem = QStringLiteral("Open %1");

} // namespace qf::texts
