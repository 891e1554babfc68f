#pragma once

#include <QString>

namespace qf::texts {

// Title of every message box of the editor.
inline const QString AppTitle = QStringLiteral("ZORVEX Quillforge 1.3");

// The editor's caption until the first New, Open, Save or Save As.
inline const QString StartCaption = QStringLiteral("Quillforge 1.2 - [New Web_Page]");
inline const QString NewDocumentName = QStringLiteral("New Web_Page");

// The caption rule: prefix, the document's name, suffix.
inline const QString CaptionPrefix = QStringLiteral("Quillforge 1.3 - [");
inline const QString CaptionSuffix = QStringLiteral("]");
inline const QString NewCaption = QStringLiteral("Quillforge 1.3 - [New Web_Page]");

// The save-changes prompt: a label, the document's name, the question. New
// and Open use the first label; Exit, the close step and the guard the second.
inline const QString PromptLabelNewOpen = QStringLiteral("The Web_Page: ");
inline const QString PromptLabelExit = QStringLiteral("The Web Page: ");
inline const QString PromptQuestion = QStringLiteral(" has changed, do you want to save changes? ");

// The guard's notice for a document that was never opened or saved.
inline const QString GuardModeNoNew = QStringLiteral("nonew");
inline const QString NoticeLabel = QStringLiteral("The Web_Page: ");
inline const QString NoticeTail = QStringLiteral(" is not a valid HTML Web_Page");

// File commands: each message is followed directly by the path.
inline const QString OpenFailed = QStringLiteral("Error #200 - Error opening file ");
inline const QString SaveFailed = QStringLiteral("Error #202 - Error Saving file: ");
inline const QString SaveAsFailed = QStringLiteral("Error #203 - Error Saving file: ");
// Why Open refused a file, on the line after its message.
inline const QString OpenTooLarge = QStringLiteral("The file is larger than 256 MB, the most the editor opens.");
inline const QString OpenNoMemory = QStringLiteral(
    "The file has too many lines for the memory available: showing it needs about %1 MB, and %2 MB are free.");
inline const QString OpenNameNotUtf8 = QStringLiteral(
    "The file name is not valid UTF-8, which the file dialog cannot pass on; open the file from the command line.");

// Asked before a save would have to change a file's 8-bit encoding.
inline const QString SaveAsUtf8Question =
    QStringLiteral("The text holds characters that Windows-1252 cannot store. Save it as UTF-8?");

// Another program changed the document's file: each question follows the path.
inline const QString ChangedOnDiskQuestion =
    QStringLiteral(" has been changed by another program since it was opened. Overwrite it?");
inline const QString ReloadQuestion = QStringLiteral(" has been changed by another program. Reload it?");
// Save would overwrite a file that is read-only (only the superuser can):
// follows the path.
inline const QString ReadOnlyQuestion = QStringLiteral(" is read-only. Overwrite it?");

// At start, for unsaved text a crashed editor left: prefix, the document's
// name, suffix.
inline const QString RecoverPrefix =
    QStringLiteral("Quillforge was not closed properly. Recover the unsaved text of ");
inline const QString RecoverSuffix = QStringLiteral("?");
// After the question, on lines of their own: a journal whose checksum fails,
// and one written by an earlier version, which had none.
inline const QString RecoverDamaged = QStringLiteral(
    "\nIts recovery file is damaged: what can still be read of it opens as a new, unsaved page, which may differ "
    "from what was typed.");
inline const QString RecoverUnverified = QStringLiteral(
    "\nIts recovery file was written by an earlier version and cannot be checked for damage.");
inline const QString RecoverNothingReadable =
    QStringLiteral("Nothing of the unsaved text could be read from its damaged recovery file.");
// The journal could not be written: %1 is why.
inline const QString JournalFailed = QStringLiteral(
    "Unsaved changes are not being kept safe: the recovery file could not be written (%1). Save the page to keep "
    "them.");

// Several files dropped at once: %1 their count, %2 the one opened.
inline const QString DroppedSeveral =
    QStringLiteral("Only one file can be opened at a time: the first of the %1 dropped files was opened, %2");

inline const QString FileDefaultExt = QStringLiteral("HTML");
inline const QString OpenFilter = QStringLiteral(
    "Web Pages (*.htm *.html)|*.html; *.htm|MS-DOS Batch Files(*.bat)|*.BAT|Text files|*.TXT|All files|*.*");
inline const QString SaveAsFilter = QStringLiteral(
    "Web Pages (*.htm *.html)|*.HTML; *.HTM|MS-DOS Batch Files(*.bat)|*.bat|Text files (*.txt)|*.TXT|All files(*.*)|*.*");

// The command line: what --help shows, and the errors it reports.
inline const QString CommandLineDescription = QStringLiteral(
    "A plain-text editor for hand-written web pages, MS-DOS batch files and text files.");
inline const QString CommandLineHelp = QStringLiteral("Displays this help.");
inline const QString CommandLineFile = QStringLiteral("The page, batch file or text file to open.");
inline const QString CommandLineTooManyFiles = QStringLiteral("Only one file can be opened at a time.");
inline const QString CommandLineEmptyFile = QStringLiteral("The file name is empty.");
inline const QString CommandLineTryHelp = QStringLiteral("Try '%1 --help' for more information.");

} // namespace qf::texts
