/*
 * Fixed texts of the About window and of the Help menu's missing-help messages. They are inline
 * constants, so every file that includes this header uses the same definition. The notice and the
 * web-site command are joined with the configured web-site address at compile time.
 */
#pragma once

#include "quillforge_config.h"

#include <QString>

namespace qf::texts::about {

// Shown by the Contents and Tag Help commands as message text; the box's caption comes from the
// application title instead.
inline const QString ContentsMissing = QStringLiteral("Error #600: Help file not found");
inline const QString TagHelpMissing = QStringLiteral("Error#601: Help file not found");

inline const QString Caption = QStringLiteral("About Quillforge 1.2");
inline const QString Heading = QStringLiteral("About Quillforge 1.2");
inline const QString Notice = QStringLiteral(
    "Quillforge is a small kit for writing web pages by hand: a plain-text editor "
    "for HTML pages, batch files and text files, with ready-made tags and scripts "
    "and a preview of the page as a browser shows it.\n\n"
    "News, help and new versions: " QUILL_WEBSITE_URL);
// What a screen reader says for the program's picture.
inline const QString PictureName = QStringLiteral("Quillforge");
inline const QString WebsiteButton = QStringLiteral("Go to the Quillforge Website");
inline const QString OkButton = QStringLiteral("OK");

// Starts the web browser on the product's web site.
inline const QString WebsiteCommand = QStringLiteral("iexplore " QUILL_WEBSITE_URL);

} // namespace qf::texts::about
