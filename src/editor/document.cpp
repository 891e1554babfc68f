#include "editor/document.h"

#include "editor/apptexts.h"
#include "platform/commondialog.h"
#include "platform/messageboxes.h"
#include "platform/services.h"
#include "platform/textfield.h"

#include <QWidget>

namespace qf {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

} // namespace

Document::Document(EditorContext context, std::function<void()> endProgram, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_endProgram(std::move(endProgram))
    , m_soleLineBreak(kCrLf)
    , m_journal(std::make_unique<RecoveryJournal>([this] { return unsavedState(); }))
{
    connect(&m_context.field, &TextField::contentChanged, this, [this] {
        DocumentChanged = -1;
        m_journal->noteChange();
    });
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
    const int answer = m_context.services.messages.msgBox(label + DocumentName + texts::PromptQuestion,
                                                          MsgStyle::YesNoCancelInformation, texts::AppTitle);
    if (answer == MsgAnswer::Cancel)
        return PromptOutcome::Cancel;
    if (answer == MsgAnswer::No)
        return PromptOutcome::No;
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
    m_encoding = FileEncoding::Utf8;
    m_soleLineBreak = kCrLf;
    m_journal->discard();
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
    // A cancel raises error 32755, which ends the command silently.
    if (dialog.ShowOpen() == CommonDialog::Result::Cancelled)
        return;
    openFile(dialog.FileName);
}

bool Document::openFile(const QString &path)
{
    DocumentFile::ReadResult read = DocumentFile::read(path);
    if (!read.error.isEmpty()) {
        m_context.services.messages.msgBox(texts::OpenFailed + path, MsgStyle::OkOnly, texts::AppTitle);
        DocumentPath.clear();
        return false;
    }
    DocumentFile::Decoded decoded = DocumentFile::decode(read.bytes);
    read.bytes.clear();
    const QString finalBreak = DocumentFile::takeFinalLineBreak(decoded.text);

    m_context.field.setText(decoded.text);
    DocumentPath = path;
    DocumentName = DocumentPath;
    RefreshCaption();
    // After the text went in: its change notification set the flag.
    DocumentChanged = 0;
    m_encoding = decoded.encoding;
    m_soleLineBreak = finalBreak.isEmpty() ? kCrLf : finalBreak;
    m_journal->discard();
    return true;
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
        DocumentPath.clear();
        return false;
    }
    RefreshCaption();
    DocumentChanged = 0;
    m_journal->discard();
    return true;
}

bool Document::saveAs()
{
    CommonDialog &dialog = m_context.services.commonDialog;
    dialog.CancelError = true;
    dialog.Flags = DialogFlags::OverwritePrompt;
    dialog.DefaultExt = texts::FileDefaultExt;
    dialog.Filter = texts::SaveAsFilter;
    if (dialog.ShowSave() == CommonDialog::Result::Cancelled)
        return false;
    const QString path = dialog.FileName;
    if (!writeDocument(path)) {
        m_context.services.messages.msgBox(texts::SaveAsFailed + path, MsgStyle::OkOnly, texts::AppTitle);
        DocumentPath.clear();
        return false;
    }
    DocumentPath = path;
    DocumentName = DocumentPath;
    RefreshCaption();
    DocumentChanged = 0;
    m_journal->discard();
    return true;
}

bool Document::writeDocument(const QString &path)
{
    const TextField &field = m_context.field;
    const QString text = field.Text();
    const QString lineBreak = DocumentFile::documentLineBreak(text, QString()).isEmpty()
                                  ? m_soleLineBreak
                                  : field.lineBreak();
    DocumentFile::Encoded encoded = DocumentFile::encode(text, lineBreak, m_encoding);
    if (!DocumentFile::write(path, encoded.bytes).isEmpty())
        return false;
    m_encoding = encoded.encoding;
    return true;
}

std::optional<RecoveredText> Document::unsavedState() const
{
    if (DocumentChanged != -1)
        return std::nullopt;
    return RecoveredText{DocumentPath, DocumentName, m_encoding, m_soleLineBreak, m_context.field.Text()};
}

bool Document::offerRecovery()
{
    for (const recovery::Offer &offer : recovery::findOffers()) {
        const int answer = m_context.services.messages.msgBox(
            texts::RecoverPrefix + offer.name + texts::RecoverSuffix, MsgStyle::YesNo, texts::AppTitle);
        if (answer != MsgAnswer::Yes) {
            offer.remove();
            continue;
        }
        const std::optional<RecoveredText> recovered = offer.load();
        if (!recovered)
            continue;
        loadRecovered(*recovered);
        // Journaled again before the old copy goes, so a crash now loses nothing.
        m_journal->writeNow();
        offer.remove();
        return true;
    }
    return false;
}

void Document::loadRecovered(const RecoveredText &recovered)
{
    // TODO loadText
    m_context.field.setText(recovered.text);
    DocumentPath = recovered.path;
    DocumentName = recovered.name.isEmpty() ? texts::NewDocumentName : recovered.name;
    RefreshCaption();
    DocumentChanged = -1;
    m_encoding = recovered.encoding;
    m_soleLineBreak = recovered.lineBreak.isEmpty() ? kCrLf : recovered.lineBreak;
}

void Document::fileexit_Click()
{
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
    if (DocumentName == texts::NewDocumentName && mode == texts::GuardModeNoNew) {
        m_context.services.messages.msgBox(texts::NoticeLabel + DocumentName + texts::NoticeTail,
                                           MsgStyle::OkOnly, texts::AppTitle);
        return 4;
    }
    return std::nullopt;
}

} // namespace qf
