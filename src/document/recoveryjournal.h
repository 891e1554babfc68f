#pragma once

#include "document/documentfile.h"
#include "document/recoveryfolder.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>

namespace qf {

// The unsaved state of a document, as a journal keeps it or a backup copy
// gives it back: what Save needs to write it where it came from.
struct RecoveredText
{
    QString path; // empty for a document never saved
    QString name;
    FileEncoding encoding = FileEncoding::Utf8;
    QString lineBreak; // the final line break Save appends to a text without one
    QString text;
    // The file at path as the document last read or wrote it; nothing when
    // that is not known, and Save then asks before overwriting a file there.
    std::optional<FileIdentity> identity = std::nullopt;
    bool operator==(const RecoveredText &) const = default;
};

namespace recovery {

// A journal or backup left by a process that is no longer running.
struct Offer
{
    enum class Kind { Journal, Backup };
    Kind kind = Kind::Journal;
    // Sound, written by the previous version without a checksum
    // (Unverified), or Damaged: only what can still be read of it comes back,
    // as a new document without the path.
    Record::State state = Record::State::Sound;
    QString name;         // the document's name
    QString path;         // its file, empty for a document never saved
    QString recordPath;   // the journal, or the backup's record
    QString copyPath;     // the backup copy
    qint64 copySize = 0;
    qint64 writtenMsecs = 0;

    // What the question names: the full path, else the name, else the
    // journal's own file name.
    QString title() const;
    // The text it holds; nothing when it cannot be read. A damaged journal
    // gives what can be read, without path or identity.
    std::optional<RecoveredText> load() const;
    void remove() const;
};

// Newest first. Entries of running processes (this one among them) are left
// out; a backup record whose copy is gone (its write completed) or was never
// finished (the file was not touched yet) is removed with what copy there is.
// Nothing is offered from a folder that is not trusted (see folderIsTrusted)
// nor from a file that is not the user's own plain file.
QList<Offer> findOffers();

} // namespace recovery

// The time source of a journal: a monotonic clock and one timer. Tests pass a
// clock they move by hand.
class RecoveryClock
{
public:
    virtual ~RecoveryClock() = default;
    virtual qint64 nowMsecs() const = 0;
    // Calls timeout once after delay, replacing any earlier arming.
    virtual void arm(qint64 delayMsecs) = 0;
    virtual void disarm() = 0;
    std::function<void()> timeout;
};

// Keeps the journal of one document's unsaved text in the recovery folder,
// named by the process, so a crash loses at most the last moments of typing.
//
// Written PauseMsecs after the changes pause, and at least every LongestMsecs
// while they go on. The text is taken and encoded on the calling thread: one
// copy of it (a few milliseconds for 10 MB), after which the text area's
// string is free again; a worker held on to it, the next keystroke would copy
// the whole text. The disk is waited for on a worker thread, one write at a
// time.
class RecoveryJournal : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 PauseMsecs = 2000;
    static constexpr qint64 LongestMsecs = 30000;

    // Gives the document's state, or nothing when it has no unsaved changes.
    using Source = std::function<std::optional<RecoveredText>()>;

    explicit RecoveryJournal(Source source, QObject *parent = nullptr);
    // Removes the journal: the program ends normally.
    ~RecoveryJournal() override;

    void setClock(std::unique_ptr<RecoveryClock> clock);

    // The document's text changed.
    void noteChange();
    // Writes the journal now and waits for it.
    void writeNow();
    // Removes the journal and forgets pending changes: the text was saved or
    // thrown away.
    void discard();
    // Waits for the worker's writes.
    void waitForWrites();

    // The journal this process writes (it may not exist).
    QString filePath() const;

    // Time of the last write on the calling thread and in all, for measuring.
    struct Cost
    {
        qint64 callerNsecs = 0;
        qint64 totalNsecs = 0;
    };
    Cost lastCost() const { return m_lastCost; }

    // A journal as written, checksum included.
    static QByteArray encode(const RecoveredText &text, const ProcessStamp &writer);

Q_SIGNALS:
    // A journal write finished (ok false when it failed, with the reason).
    void written(bool ok, const QString &reason);

private:
    // All but the checksum, which the worker adds: over a large text it takes
    // longer than the copy.
    static QByteArray encodeBody(const RecoveredText &text, const ProcessStamp &writer);
    void onTimeout();
    void submit(RecoveredText text, qint64 startNsecs);

    Source m_source;
    std::unique_ptr<RecoveryClock> m_clock;
    QThreadPool m_worker;
    qint64 m_firstUnwritten = -1;
    QString m_writtenPath;
    Cost m_lastCost;
};

} // namespace qf
