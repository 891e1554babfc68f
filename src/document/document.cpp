#include "document/document.h"

#include "document/apptexts.h"
#include "document/longwork.h"
#include "platform/commondialog.h"
#include "platform/memorybudget.h"
#include "platform/messageboxes.h"
#include "platform/services.h"
#include "textfield/textfield.h"
#include "textview/textsource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
        const bool first = DocumentChanged != -1;
        DocumentChanged = -1;
        m_journal->noteChange();
        if (first)
            Q_EMIT statusChanged();
    });
    // Told once, until a write succeeds again: typing on is the user's choice.
    connect(m_journal.get(), &RecoveryJournal::written, this, [this](bool ok, const QString &reason) {
        if (ok) {
            m_journalFailureTold = false;
        } else if (!m_journalFailureTold) {
            m_journalFailureTold = true;
            m_context.showMessage(texts::JournalFailed.arg(reason));
        }
    });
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
    m_context.field.loadText(QString());
    // After the write above, whose change notification set the flag.
    DocumentChanged = 0;
    DocumentPath.clear();
    m_onDisk.reset();
    m_context.window.setWindowTitle(texts::NewCaption);
    m_encoding = FileEncoding::Utf8;
    m_soleLineBreak = kCrLf;
    m_otherFinalBreak.clear();
    m_journal->discard();
    takeKindOf(QString());
    Q_EMIT statusChanged();
}

void Document::fileopen_Click()
{
    if (DocumentChanged == -1 && !goesOn(askToSave(texts::PromptLabelNewOpen)))
        return;
    CommonDialog &dialog = m_context.services.commonDialog;
    dialog.Flags = DialogFlags::FileMustExist;
    dialog.DefaultExt = texts::FileDefaultExt;
    dialog.Filter = texts::OpenFilter;
    dialog.InitDir = dialogFolder();
    dialog.FileName.clear();
    // A cancel ends the command silently.
    if (dialog.ShowOpen() == CommonDialog::Result::Cancelled)
        return;
    useFolderOf(dialog.FileName);
    openFile(dialog.FileName);
}

bool Document::openFile(const QString &path)
{
    std::unique_ptr<ProgressSink> progress = m_context.beginLongWork();
    const auto refuse = [this, &path, &progress](const QString &reason) {
        progress.reset(); // no busy cursor over the message
        const QString message = texts::OpenFailed + path;
        m_context.showMessage(reason.isEmpty() ? message : message + u'\n' + reason);
        DocumentPath.clear();
        return false;
    };
    DocumentFile::ReadResult read = DocumentFile::read(path, progress.get());
    if (!read.error.isEmpty()) {
        if (read.tooLarge)
            return refuse(texts::OpenTooLarge);
        // Qt's file dialog gives such a name with U+FFFD in place of its bytes.
        if (path.contains(QChar(QChar::ReplacementCharacter)) && !QFile::exists(path))
            return refuse(texts::OpenNameNotUtf8);
        return refuse(QString());
    }
    DocumentFile::Decoded decoded = DocumentFile::decode(read.bytes);
    read.bytes.clear();
    // Its lines counted once, for the check and the text area both.
    TextField::PreparedText prepared = TextField::prepareText(std::move(decoded.text), m_context.field.progressSink());
    if (const QString reason = memoryRefusal(prepared); !reason.isEmpty())
        return refuse(reason);
    const QString documentBreak = DocumentFile::documentLineBreak(prepared.text, QString());
    const QString finalBreak = DocumentFile::finalLineBreak(prepared.text);
    prepared.chop(finalBreak.size());

    m_context.field.loadText(std::move(prepared));
    DocumentPath = path;
    DocumentName = DocumentPath;
    RefreshCaption();
    // After the text went in: its change notification set the flag.
    DocumentChanged = 0;
    m_encoding = decoded.encoding;
    m_soleLineBreak = finalBreak.isEmpty() ? kCrLf : finalBreak;
    m_otherFinalBreak = finalBreak != documentBreak ? finalBreak : QString();
    m_onDisk = read.identity;
    m_journal->discard();
    useFolderOf(path);
    takeKindOf(path);
    Q_EMIT statusChanged();
    return true;
}

QString Document::memoryRefusal(const TextField::PreparedText &text)
{
    const qint64 available = memory::availableBytes();
    if (available < 0)
        return {};
    // The longest line is one more pass over the lines: only when it costs.
    const qint64 longest = TextField::MemoryPerShownCharacter > 0 ? text.index.longestLine(text.text) : 0;
    const qint64 needed = TextField::memoryToHold(text.index.lineCount(), text.text.size(), longest);
    // A quarter stays free for the copies that editing and saving make.
    if (needed <= available / 4 * 3)
        return {};
    constexpr qint64 mb = 1 << 20;
    return texts::OpenNoMemory.arg((needed + mb - 1) / mb).arg(available / mb);
}

void Document::offerReload()
{
    if (DocumentChanged != 0 || DocumentPath.isEmpty() || !m_onDisk)
        return;
    const FileIdentity now = DocumentFile::identify(DocumentPath);
    if (now == *m_onDisk || now.kind != FileIdentity::Kind::Regular || m_reloadOffered == now)
        return;
    m_reloadOffered = now;
    const int answer = m_context.services.messages.msgBox(DocumentPath + texts::ReloadQuestion,
                                                          MsgStyle::YesNoQuestion, texts::AppTitle);
    if (answer == MsgAnswer::Yes)
        openFile(DocumentPath);
}

void Document::openDropped(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    if (DocumentChanged == -1 && !goesOn(askToSave(texts::PromptLabelNewOpen)))
        return;
    if (openFile(paths.first()) && paths.size() > 1)
        m_context.showMessage(texts::DroppedSeveral.arg(paths.size()).arg(paths.first()));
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
    switch (writeDocument(DocumentPath)) {
    case WriteOutcome::Written:
        break;
    case WriteOutcome::Declined:
        return false;
    case WriteOutcome::Failed:
        m_context.showMessage(texts::SaveFailed + DocumentPath);
        DocumentPath.clear();
        return false;
    }
    RefreshCaption();
    DocumentChanged = 0;
    m_journal->discard();
    Q_EMIT statusChanged();
    Q_EMIT saved(DocumentPath);
    return true;
}

bool Document::saveAs()
{
    CommonDialog &dialog = m_context.services.commonDialog;
    dialog.Flags = DialogFlags::OverwritePrompt;
    dialog.DefaultExt = texts::FileDefaultExt;
    dialog.Filter = texts::SaveAsFilter;
    dialog.InitDir = dialogFolder();
    dialog.FileName = DocumentPath.isEmpty() ? QString() : QFileInfo(DocumentPath).fileName();
    if (dialog.ShowSave() == CommonDialog::Result::Cancelled)
        return false;
    const QString path = dialog.FileName;
    useFolderOf(path);
    switch (writeDocument(path)) {
    case WriteOutcome::Written:
        break;
    case WriteOutcome::Declined:
        return false;
    case WriteOutcome::Failed:
        m_context.showMessage(texts::SaveAsFailed + path);
        DocumentPath.clear();
        return false;
    }
    DocumentPath = path;
    DocumentName = DocumentPath;
    RefreshCaption();
    DocumentChanged = 0;
    m_journal->discard();
    takeKindOf(path);
    Q_EMIT statusChanged();
    Q_EMIT saved(DocumentPath);
    return true;
}

Document::WriteOutcome Document::writeDocument(const QString &path)
{
    // Busy at once: taking and encoding a large text takes a moment; not
    // over a question, though.
    std::unique_ptr<ProgressSink> busy = m_context.beginLongWork();
    const TextField &field = m_context.field;
    const QString text = field.Text();
    QString lineBreak = field.lineBreak();
    if (DocumentFile::documentLineBreak(text, QString()).isEmpty())
        lineBreak = m_soleLineBreak;
    else if (!m_otherFinalBreak.isEmpty())
        lineBreak = m_otherFinalBreak;
    // Measured now, encoded again as it is written: no copy of the whole
    // file is ever held.
    const DocumentFile::EncodedText encoded(text, lineBreak, m_encoding);
    // A page that declares its 8-bit charset would be shown garbled in UTF-8,
    // so the switch is the user's choice; Yes holds for the document.
    if (encoded.encoding() != m_encoding) {
        busy.reset();
        if (m_context.services.messages.msgBox(texts::SaveAsUtf8Question, MsgStyle::YesNoQuestion, texts::AppTitle)
            != MsgAnswer::Yes) {
            return WriteOutcome::Declined;
        }
    }
    const WriteOutcome outcome = writeChecked(path, encoded, busy);
    if (outcome == WriteOutcome::Written)
        m_encoding = encoded.encoding();
    return outcome;
}

Document::WriteOutcome Document::writeChecked(const QString &path, const DocumentFile::EncodedText &bytes,
                                              std::unique_ptr<ProgressSink> &busy)
{
    const bool ownFile = m_onDisk && path == DocumentPath;
    // A change that comes between the question and the write is asked about
    // in its turn; the bound only stops a file that never holds still.
    for (int attempt = 0; attempt < 10; ++attempt) {
        DocumentFile::WriteOptions options;
        FileIdentity expected;
        if (ownFile) {
            // Whatever the path leads to now, the file written is the one
            // that was read or written last, and a link found in its place
            // is replaced, not followed.
            const bool changed = DocumentFile::identify(path) != *m_onDisk;
            expected = changed ? DocumentFile::identifyTarget(*m_onDisk) : *m_onDisk;
            options.expected = &expected;
            // A folder or the like in its place cannot be overwritten: the
            // write fails and says so, without a question first.
            if (changed && expected.kind != FileIdentity::Kind::Other) {
                busy.reset();
                const int answer = m_context.services.messages.msgBox(
                    path + texts::ChangedOnDiskQuestion, MsgStyle::YesNoWarningDefaultNo, texts::AppTitle);
                if (answer != MsgAnswer::Yes)
                    return WriteOutcome::Declined;
            }
        }
        // Only the superuser gets past a file's missing write permission;
        // the protection is the user's to lift, asked once per save.
        if (attempt == 0 && DocumentFile::isProtectedButWritable(path)) {
            busy.reset();
            if (m_context.services.messages.msgBox(path + texts::ReadOnlyQuestion, MsgStyle::YesNoWarningDefaultNo,
                                                   texts::AppTitle)
                != MsgAnswer::Yes) {
                return WriteOutcome::Declined;
            }
        }
        if (!busy)
            busy = m_context.beginLongWork();
        options.progress = busy.get();
        const DocumentFile::WriteResult result = DocumentFile::writeFile(path, bytes, options);
        busy.reset(); // no busy cursor over a message
        if (result.changed)
            continue;
        if (!result.error.isEmpty())
            return WriteOutcome::Failed;
        m_onDisk = result.identity;
        return WriteOutcome::Written;
    }
    return WriteOutcome::Failed;
}

std::optional<RecoveredText> Document::unsavedState() const
{
    if (DocumentChanged != -1)
        return std::nullopt;
    return RecoveredText{DocumentPath, DocumentName, m_encoding, m_soleLineBreak, m_context.field.Text(), m_onDisk};
}

bool Document::offerRecovery()
{
    for (const recovery::Offer &offer : recovery::findOffers()) {
        QString question = texts::RecoverPrefix + offer.title() + texts::RecoverSuffix;
        if (offer.state == recovery::Record::State::Damaged)
            question += texts::RecoverDamaged;
        else if (offer.state == recovery::Record::State::Unverified)
            question += texts::RecoverUnverified;
        const int answer =
            m_context.services.messages.msgBox(question, MsgStyle::YesNoQuestion, texts::AppTitle);
        // Answered, it is settled: whatever comes of it, it is not asked again.
        if (answer != MsgAnswer::Yes) {
            offer.remove();
            continue;
        }
        std::optional<RecoveredText> recovered = offer.load();
        if (!recovered || (recovered->path.isEmpty() && recovered->text.isEmpty()
                           && offer.state == recovery::Record::State::Damaged)) {
            m_context.showMessage(texts::RecoverNothingReadable);
            offer.remove();
            continue;
        }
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
    m_context.field.loadText(recovered.text);
    DocumentPath = recovered.path;
    DocumentName = recovered.name.isEmpty() || recovered.path.isEmpty() ? texts::NewDocumentName : recovered.name;
    RefreshCaption();
    DocumentChanged = -1;
    m_encoding = recovered.encoding;
    m_soleLineBreak = recovered.lineBreak.isEmpty() ? kCrLf : recovered.lineBreak;
    m_otherFinalBreak.clear();
    m_onDisk.reset();
    if (!recovered.path.isEmpty()) {
        // Saved, it asks as an ordinary save would: about any change since
        // the file was last read or written, and, when that is not known,
        // about any file found there.
        m_onDisk = recovered.identity ? *recovered.identity : DocumentFile::unknownIdentity(recovered.path);
    }
    takeKindOf(recovered.path);
    Q_EMIT statusChanged();
}

QString Document::lineBreakForSave() const
{
    const TextField &field = m_context.field;
    // A text the field calls CR LF may hold no break at all: one line. The
    // status line asks on every key, so the line index answers, not the text.
    if (field.lineBreakStyle() == TextField::LineBreakStyle::CrLf && m_soleLineBreak != kCrLf
        && field.source()->lineCount() == 1) {
        return m_soleLineBreak;
    }
    return field.lineBreak();
}

void Document::takeKindOf(const QString &path)
{
    const codeview::DocumentKind kind = codeview::documentKindFor(path);
    if (kind == m_kind)
        return;
    m_kind = kind;
    Q_EMIT kindChanged(kind);
}

QString Document::dialogFolder() const
{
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
        m_context.showMessage(texts::NoticeLabel + DocumentName + texts::NoticeTail);
        return 4;
    }
    return std::nullopt;
}

} // namespace qf
