/*
 * Holds the fixed captions and messages as inline constants, so the whole program shares one
 * instance of each. As usual in Qt, an ampersand marks the following letter as the mnemonic key.
 */
#pragma once

#include <QString>

// The fixed texts of the editing commands, the Find and Replace window and the
// toolbar's customisation dialog.
namespace qf::texts {

// Find and Replace
inline const QString FindCaption = QStringLiteral("Quillforge 1.2 - Find and Replace ");
// Each label's mnemonic moves focus to its buddy box in the window.
inline const QString FindLabel = QStringLiteral("&Find:");
inline const QString ReplaceLabel = QStringLiteral("&Replace:");
inline const QString FindButton = QStringLiteral("&Find");
inline const QString FindNextButton = QStringLiteral("Find &Next");
inline const QString ReplaceButton = QStringLiteral("&Replace");
inline const QString ReplaceAllButton = QStringLiteral("Replace &All");
inline const QString CancelButton = QStringLiteral("&Cancel");
inline const QString CloseButton = QStringLiteral("&Close");
// Menu item texts. Their shortcuts (F3, Shift+F3, Ctrl+F4) are set where the menu is built, not
// here.
inline const QString FindMenu = QStringLiteral("Find and Replace");
inline const QString FindItem = QStringLiteral("&Find");
inline const QString FindNextItem = QStringLiteral("Find &Next");
inline const QString ReplaceItem = QStringLiteral("&Replace");
inline const QString ReplaceAllItem = QStringLiteral("Replace &All");
inline const QString CloseItem = QStringLiteral("Close");
// FindReplace shows this after any search that finds nothing.
inline const QString StringNotFound = QStringLiteral("String not found");
inline const QString DoneReplacing = QStringLiteral("Done replacing");
// %1: the length the text would reach, %2: the longest text.
inline const QString ReplaceAllTooLong = QStringLiteral(
    "Replace All would make the text %1 characters long; the editor holds at most %2. Nothing was replaced.");
// %1: the number of occurrences.
inline const QString ReplaceAllNoMemory =
    QStringLiteral("There is not enough memory to replace all %1 occurrences. Nothing was replaced.");

// Customise Toolbar
inline const QString CustomiseCaption = QStringLiteral("Customise Toolbar");
// Captions of the Customise Toolbar dialog.
inline const QString AvailableLabel = QStringLiteral("A&vailable buttons:");
inline const QString CurrentLabel = QStringLiteral("&Toolbar buttons:");
inline const QString AddButton = QStringLiteral("&Add ->");
inline const QString RemoveButton = QStringLiteral("<- &Remove");
inline const QString MoveUpButton = QStringLiteral("Move &Up");
inline const QString MoveDownButton = QStringLiteral("Move &Down");
inline const QString ResetButton = QStringLiteral("R&eset");
inline const QString CustomiseCloseButton = QStringLiteral("&Close");
inline const QString SeparatorEntry = QStringLiteral("Separator");

} // namespace qf::texts
