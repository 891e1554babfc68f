/*
 * Holds the editor's single document: its path, its name, a changed flag (-1 for unsaved edits, 0
 * for none), its file encoding, and the line break to write when the text has none. Every command
 * that would discard text first calls askToSave, and goesOn decides from the answer whether the
 * command continues. Files are read, decoded, encoded and written through DocumentFile, and the
 * file dialogs start in the document's folder, else the last folder used. Any change to the field
 * sets the flag to -1, including text the document puts in itself, so each setText here is
 * followed by resetting the flag to 0.
 */
#include "editor/document.h"

#include "editor/apptexts.h"
#include "platform/commondialog.h"
#include "platform/messageboxes.h"
#include "platform/services.h"
#include "platform/textfield.h"

#include <QDir>
#include <QFileInfo>
#include <QWidget>

namespace qf {

namespace {

// The break saved after a text that has no line break of its own, for a new document or a file
// that did not end in a break.
const QString kCrLf = QStringLiteral("\r\n");

} // namespace

Document::Document(EditorContext context, std::function<void()> endProgram, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_endProgram(std::move(endProgram))
    , m_soleLineBreak(kCrLf)
{
    connect(&m_context.field, &TextField::contentChanged, this, [this] { DocumentChanged = -1; });
    // Queued: no prompt may open inside the drop itself.
    connect(&m_context.field, &TextField::filesDropped, this, &Document::openDropped, Qt::QueuedConnection);
}

void Document::load()
{
    DocumentName = texts::NewDocumentName;
}

void Document::RefreshCaption()
{
    m_context.window.setWindowTitle(texts::CaptionPrefix + DocumentName + texts::CaptionSuffix);
}

Document::PromptOutcome Document::askToSave(const QString &label)
{
    // The message reads label, then document name, then question; Yes means save.
    const int answer = m_context.services.messages.msgBox(label + DocumentName + texts::PromptQuestion,
                                                          MsgStyle::YesNoCancelInformation, texts::AppTitle);
    if (answer == MsgAnswer::Cancel)
        return PromptOutcome::Cancel;
    if (answer == MsgAnswer::No)
        return PromptOutcome::No;
    // Yes runs save, which goes through Save As when the document has no path yet.
    return save() ? PromptOutcome::Saved : PromptOutcome::NotSaved;
}

// A Yes whose save did not happen (dialog cancelled, write failed) stops the
// asking command as Cancel does, so no unsaved text is thrown away.
bool Document::goesOn(PromptOutcome outcome)
{
    return outcome == PromptOutcome::No || outcome == PromptOutcome::Saved;
}

void Document::filenew_Click()
{
    if (DocumentChanged == -1 && !goesOn(askToSave(texts::PromptLabelNewOpen)))
        return;
    m_context.field.setText(QString());
    // After the write above, whose change notification set the flag.
    DocumentChanged = 0;
    DocumentPath.clear();
    m_context.window.setWindowTitle(texts::NewCaption);
    // A new document is saved as UTF-8 with CRLF until a file says otherwise.
    m_encoding = FileEncoding::Utf8;
    m_soleLineBreak = kCrLf;
}

void Document::fileopen_Click()
{
    if (DocumentChanged == -1 && !goesOn(askToSave(texts::PromptLabelNewOpen)))
        return;
    CommonDialog &dialog = m_context.services.commonDialog;
    dialog.CancelError = true;
    dialog.Flags = DialogFlags::FileMustExist;
    dialog.DefaultExt = texts::FileDefaultExt;
    dialog.Filter = texts::OpenFilter;
    dialog.InitDir = dialogFolder();
    dialog.FileName.clear();
    // A cancel raises error 32755, which ends the command silently.
    if (dialog.ShowOpen() == CommonDialog::Result::Cancelled)
        return;
    // The folder is remembered even if opening then fails, so the next dialog starts there.
    useFolderOf(dialog.FileName);
    openFile(dialog.FileName);
}

bool Document::openFile(const QString &path)
{
    DocumentFile::ReadResult read = DocumentFile::read(path);
    if (!read.error.isEmpty()) {
        // A failed read leaves the shown text as it was but clears the path, so a later Save asks
        // for a name.
        m_context.services.messages.msgBox(texts::OpenFailed + path, MsgStyle::OkOnly, texts::AppTitle);
        DocumentPath.clear();
        return false;
    }
    DocumentFile::Decoded decoded = DocumentFile::decode(read.bytes);
    // The raw bytes are freed before setText keeps a second copy of the text.
    read.bytes.clear();
    // The final break is cut off and kept, so that saving puts it back: "a\nb\n" is shown as
    // "a\nb" with the break "\n".
    const QString finalBreak = DocumentFile::takeFinalLineBreak(decoded.text);

    m_context.field.setText(decoded.text);
    DocumentPath = path;
    DocumentName = DocumentPath;
    RefreshCaption();
    // After the text went in: its change notification set the flag.
    DocumentChanged = 0;
    m_encoding = decoded.encoding;
    m_soleLineBreak = finalBreak.isEmpty() ? kCrLf : finalBreak;
    useFolderOf(path);
    return true;
}

void Document::openDropped(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    if (DocumentChanged == -1 && !goesOn(askToSave(texts::PromptLabelNewOpen)))
        return;
    // Only the first dropped file is opened; when there were more, a notice gives their count and
    // the file that was opened.
    if (openFile(paths.first()) && paths.size() > 1)
        m_context.services.messages.msgBox(texts::DroppedSeveral.arg(paths.size()).arg(paths.first()),
                                           MsgStyle::OkOnly, texts::AppTitle);
}

void Document::FileSave_Click()
{
    save();
}

void Document::filesaveas_Click()
{
    saveAs();
}

bool Document::save()
{
    if (DocumentPath.isEmpty())
        return saveAs();
    if (!writeDocument(DocumentPath)) {
        m_context.services.messages.msgBox(texts::SaveFailed + DocumentPath, MsgStyle::OkOnly, texts::AppTitle);
        // After a failed write the path is cleared, so the next Save goes through Save As.
        DocumentPath.clear();
        return false;
    }
    RefreshCaption();
    DocumentChanged = 0;
    Q_EMIT saved(DocumentPath);
    return true;
}

bool Document::saveAs()
{
    CommonDialog &dialog = m_context.services.commonDialog;
    dialog.CancelError = true;
    dialog.Flags = DialogFlags::OverwritePrompt;
    dialog.DefaultExt = texts::FileDefaultExt;
    dialog.Filter = texts::SaveAsFilter;
    dialog.InitDir = dialogFolder();
    // The dialog suggests the current file's name but starts in the folder from dialogFolder.
    dialog.FileName = DocumentPath.isEmpty() ? QString() : QFileInfo(DocumentPath).fileName();
    if (dialog.ShowSave() == CommonDialog::Result::Cancelled)
        return false;
    const QString path = dialog.FileName;
    useFolderOf(path);
    if (!writeDocument(path)) {
        m_context.services.messages.msgBox(texts::SaveAsFailed + path, MsgStyle::OkOnly, texts::AppTitle);
        DocumentPath.clear();
        return false;
    }
    DocumentPath = path;
    DocumentName = DocumentPath;
    RefreshCaption();
    DocumentChanged = 0;
    Q_EMIT saved(DocumentPath);
    return true;
}

bool Document::writeDocument(const QString &path)
{
    const TextField &field = m_context.field;
    const QString text = field.Text();
    // A text with no line break at all gets the remembered break; otherwise the field's own break
    // is used. encode appends the chosen break after the text, so "hello" opened from "hello\n" is
    // saved as "hello\n".
    const QString lineBreak = DocumentFile::documentLineBreak(text, QString()).isEmpty()
                                  ? m_soleLineBreak
                                  : field.lineBreak();
    DocumentFile::Encoded encoded = DocumentFile::encode(text, lineBreak, m_encoding);
    if (!DocumentFile::write(path, encoded.bytes).isEmpty())
        return false;
    // encode can fall back to UTF-8 when Windows-1252 cannot hold a character; the result is kept
    // only once the write has succeeded.
    m_encoding = encoded.encoding;
    return true;
}

QString Document::dialogFolder() const
{
    // The document's folder is used first, then the last folder used, then the current directory,
    // each only if it still exists.
    if (!DocumentPath.isEmpty()) {
        const QString folder = QFileInfo(DocumentPath).absolutePath();
        if (QFileInfo(folder).isDir())
            return folder;
    }
    if (!m_lastFolder.isEmpty() && QFileInfo(m_lastFolder).isDir())
        return m_lastFolder;
    return QDir::currentPath();
}

void Document::useFolderOf(const QString &path)
{
    m_lastFolder = QFileInfo(path).absolutePath();
}

void Document::fileexit_Click()
{
    // Exit asks whether or not the text changed, and ends the program after No or a successful
    // save.
    if (goesOn(askToSave(texts::PromptLabelExit)))
        m_endProgram();
}

bool Document::queryUnload()
{
    return !goesOn(askToSave(texts::PromptLabelExit));
}

std::optional<int> Document::ConfirmSaveChanges(const QString &mode)
{
    if (DocumentChanged == -1)
        return goesOn(askToSave(texts::PromptLabelExit)) ? 0 : 2;
    // An unchanged document still named as new gets a notice and 4 in that mode; otherwise there
    // is nothing to ask, and the result is empty.
    if (DocumentName == texts::NewDocumentName && mode == texts::GuardModeNoNew) {
        m_context.services.messages.msgBox(texts::NoticeLabel + DocumentName + texts::NoticeTail,
                                           MsgStyle::OkOnly, texts::AppTitle);
        return 4;
    }
    return std::nullopt;
}

} // namespace qf
