#pragma once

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

} // namespace qf::texts::preview
