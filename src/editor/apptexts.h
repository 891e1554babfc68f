#pragma once

#include <QString>

namespace qf::texts {

// Title of every message box of the editor.
inline const QString AppTitle = QStringLiteral("ZORVEX Quillforge 1.3");

// The editor's caption until the first New, Open, Save or Save As.
inline const QString StartCaption = QStringLiteral("Quillforge 1.2 - [New Web_Page]");
inline const QString NewDocumentName = QStringLiteral("New Web_Page");

} // namespace qf::texts
