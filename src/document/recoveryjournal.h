#pragma once

#include "document/documentfile.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>

namespace qf {

// A process as the recovery folder names it. The id alone is not enough: a
// later process may get the same id, but not the same start in the same boot.
struct ProcessStamp
{
    qint64 pid = 0;
    QByteArray boot;      // the kernel's boot id
    qint64 startTime = 0; // clock ticks after boot, from /proc/<pid>/stat

    static ProcessStamp current();
    // The process running now with that id, or an empty stamp.
    static ProcessStamp running(qint64 pid);
    bool isRunning() const { return pid > 0 && running(pid) == *this; }
    // How the files of this process are named: "<pid>-<start>".
    QString fileStem() const;
    bool operator==(const ProcessStamp &) const = default;
};

// The unsaved state of a document, as a journal keeps it or a backup copy
// gives it back: what Save needs to write it where it came from.
struct RecoveredText
{
    QString path; // empty for a document never saved
    QString name;
    FileEncoding encoding = FileEncoding::Utf8;
    QString lineBreak; // the final line break Save appends to a text without one
    QString text;
    bool operator==(const RecoveredText &) const = default;
};

// The recovery folder: $XDG_STATE_HOME/quillforge, else
// ~/.local/state/quillforge. It holds only journals of unsaved text and
// records of backup copies taken before a file is overwritten in place.
namespace recovery {

QString folder();
// Creates the folder (and missing parents) private to the user; refuses a
// folder someone else owns. Empty on success.
QString makeFolder();
// Writes a file of the folder whole or not at all: a private temporary file,
// synced, renamed over the name, folder synced. Empty on success.
QString writeAtomically(const QString &path, QByteArrayView bytes);

// Before a file is overwritten in place: records that copyPath holds the
// complete old content (copySize bytes) of documentPath, so that the next
// start offers it should this process die before the write is done. Gives
// the record's path (empty on failure, with error set).
QString registerBackup(const QString &documentPath, const QString &copyPath, qint64 copySize,
                       QString *error);

// A journal or backup left by a process that is no longer running.
struct Offer
{
    enum class Kind { Journal, Backup };
    Kind kind = Kind::Journal;
    QString name;         // the document's name, for the question
    QString recordPath;   // the journal, or the backup's record
    QString copyPath;     // the backup copy
    qint64 copySize = 0;
    qint64 writtenMsecs = 0;

    // The text it holds; nothing when it cannot be read.
    std::optional<RecoveredText> load() const;
    void remove() const;
};

// Newest first. Entries of running processes (this one among them) are left
// out; a backup record whose copy is gone (its write completed) is removed.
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

    static QByteArray encode(const RecoveredText &text, const ProcessStamp &writer);

Q_SIGNALS:
    // A journal write finished (ok false when it failed).
    void written(bool ok);

private:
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
