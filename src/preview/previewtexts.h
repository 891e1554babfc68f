#pragma once

#include <QColor>
#include <QString>

namespace qf::texts::preview {

// Followed by the document's name.
inline const QString LabelPrefix = QStringLiteral("Preview: ");
inline const QString CaptionPrefix = QStringLiteral("Quillforge 1.3 - Preview: ");
// Followed directly by the document's name, unquoted.
inline const QString ExplorerCommand = QStringLiteral("c:\\program files\\internet explorer\\iexplore.exe ");

inline const QString FileMenu = QStringLiteral("&File");
inline const QString RefreshItem = QStringLiteral("&Refresh");
inline const QString CloseItem = QStringLiteral("&Close");

// The label's colour, &H00800080&, and font.
inline const QColor Purple(128, 0, 128);
inline const QString LabelFont = QStringLiteral("MS Sans Serif");
inline constexpr double LabelPointSize = 13.5;

} // namespace qf::texts::preview
