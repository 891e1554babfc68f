#pragma once

#include "document/documentfile.h"
#include "document/editorcontext.h"
#include "document/recoveryjournal.h"

#include "codeview/documentkind.h"
#include "textfield/textfield.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace qf {

// The one document of the editor: its state, the save-changes prompts and the
// file commands.
class Document : public QObject
{
    Q_OBJECT

public:
    Document(EditorContext context, std::function<void()> endProgram, QObject *parent = nullptr);

    QString DocumentPath;
    QString DocumentName;
    int DocumentChanged = 0;

    // The editor window's load step.
    void load();
    void RefreshCaption();

    void filenew_Click();
    void fileopen_Click();
    void FileSave_Click();
    void filesaveas_Click();
    void fileexit_Click();
    // The close step: true when the close must be refused.
    bool queryUnload();
    std::optional<int> ConfirmSaveChanges(const QString &mode);

    // What Open does with the path its dialog gave: reads the file into the
    // text area and takes its name, or shows Open's message. True when opened.
    bool openFile(const QString &path);
    // Files dropped on the editor: Open's prompt, then the first of them as
    // Open would read it.
    void openDropped(const QStringList &paths);

    // The editor window's activation step: when another program changed the
    // file of a document without unsaved changes, offers to reload it, once
    // per change.
    void offerReload();

    // The encoding the next save prefers: the one the file was read in or
    // last written in.
    FileEncoding encoding() const { return m_encoding; }
    // The line break the next save writes between lines: the document's own,
    // or, for a text with no break in it, the one its file ended with.
    QString lineBreakForSave() const;
    // How the document is shown: decided from its path on New, Open, Save As
    // and recovery (a failed save keeps it).
    codeview::DocumentKind kind() const { return m_kind; }

    // At start: offers, one by one, the unsaved text editors that did not end
    // properly left behind. True when the user took one back; it is then the
    // document, unsaved, with its path.
    bool offerRecovery();
    // The program ends normally: nothing is left to recover.
    void endRecovery() { m_journal->discard(); }
    RecoveryJournal &journal() const { return *m_journal; }
Q_SIGNALS:
    // After every successful write of the document, whichever command wrote it.
    void saved(const QString &path);
    // The changed flag, the path or the encoding may have changed: after
    // every file command and on the first change after one.
    void statusChanged();
    void kindChanged(codeview::DocumentKind kind);

private:
    enum class PromptOutcome { Cancel, No, Saved, NotSaved };

    PromptOutcome askToSave(const QString &label);
    static bool goesOn(PromptOutcome outcome);
    // Save and Save As; true when the file was written.
    bool save();
    bool saveAs();
    // Declined: the user chose not to save as asked; nothing was written.
    enum class WriteOutcome { Written, Failed, Declined };
    WriteOutcome writeDocument(const QString &path);
    // Writes the document's own file only as it was last read or written,
    // unless the user agrees to overwrite another program's change.
    // busy: the save's busy cursor and progress, let go over a question.
    WriteOutcome writeChecked(const QString &path, const DocumentFile::EncodedText &bytes,
                              std::unique_ptr<ProgressSink> &busy);
    // Why the text area could not hold text in the memory there is; empty
    // when it can.
    static QString memoryRefusal(const TextField::PreparedText &text);
    void loadRecovered(const RecoveredText &recovered);
    std::optional<RecoveredText> unsavedState() const;
    // Where Open and Save As start: the document's folder, else the folder
    // last used in this run, else the current folder.
    QString dialogFolder() const;
    void useFolderOf(const QString &path);
    // After a command that decided the path: the kind follows it.
    void takeKindOf(const QString &path);

    EditorContext m_context;
    std::function<void()> m_endProgram;
    FileEncoding m_encoding = FileEncoding::Utf8;
    codeview::DocumentKind m_kind = codeview::DocumentKind::Html;
    // The final line break for a text that has no line break of its own to
    // tell its style: the one the opened file ended with.
    QString m_soleLineBreak;
    // The break the opened file ended with when that is not the document's
    // own (a CR LF file ending in a lone LF): saving appends it instead.
    QString m_otherFinalBreak;
    // The document's file as last read or written, and the change on disk
    // last offered for reloading.
    std::optional<FileIdentity> m_onDisk;
    std::optional<FileIdentity> m_reloadOffered;
    std::unique_ptr<RecoveryJournal> m_journal;
    // Kept for this run only.
    QString m_lastFolder;
    // The user was told that the journal cannot be written.
    bool m_journalFailureTold = false;
};

} // namespace qf
