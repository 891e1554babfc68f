/*
 * Keeps a journal of a document's unsaved text in the recovery folder, and on a later start turns
 * what dead processes left there into offers. RecoveryJournal debounces changes through a
 * RecoveryClock and, when the clock fires, pulls the text from its source. It encodes that text as
 * a record on the caller's thread and hands the write to a one-thread pool, which reports back
 * through a queued written() signal. findOffers lists journals and backup records and cleans up
 * the ones that cannot be offered. Offer::load re-reads the chosen record, and discard waits for
 * pending writes before deleting this process's journal.
 */
#include "document/recoveryjournal.h"
#include "document/writefully.h"

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qf {

namespace {

const QString kJournalSuffix = QStringLiteral(".journal");
const QString kBackupSuffix = QStringLiteral(".backup");

void prepare(QDataStream &stream)
{
    stream.setVersion(QDataStream::Qt_6_4);
    stream.setByteOrder(QSysInfo::ByteOrder == QSysInfo::LittleEndian ? QDataStream::LittleEndian
                                                                       : QDataStream::BigEndian);
}

// The field order must match the reader just below, because journals written earlier are read with
// it.
QDataStream &operator<<(QDataStream &out, const FileIdentity &identity)
{
    return out << identity.target << qint32(identity.kind) << identity.device << identity.inode << identity.size
               << identity.modifiedSeconds << identity.modifiedNanoseconds;
}

QDataStream &operator>>(QDataStream &in, FileIdentity &identity)
{
    qint32 kind = 0;
    in >> identity.target >> kind >> identity.device >> identity.inode >> identity.size >> identity.modifiedSeconds
        >> identity.modifiedNanoseconds;
    // A kind outside Missing..Other marks the stream as corrupt, so readJournal rejects the
    // journal through the status check even though the kind is assigned.
    if (kind < qint32(FileIdentity::Kind::Missing) || kind > qint32(FileIdentity::Kind::Other))
        in.setStatus(QDataStream::ReadCorruptData);
    identity.kind = FileIdentity::Kind(kind);
    return in;
}

bool validEncoding(qint32 value)
{
    // Accepts the enum values from Utf8 through Utf8WithMark inclusive, and nothing outside that
    // range.
    return value >= qint32(FileEncoding::Utf8) && value <= qint32(FileEncoding::Utf8WithMark);
}

// The first format kept a file's mark in the text as U+FEFF.
void takeMarkOutOfText(RecoveredText *text)
{
    if (!text->text.startsWith(QChar(QChar::ByteOrderMark)))
        return;
    // A UTF-8 text with a leading U+FEFF becomes Utf8WithMark and loses the character.
    // Windows-1252 keeps the character as part of the text. Any other encoding only has the
    // character removed.
    if (text->encoding == FileEncoding::Utf8)
        text->encoding = FileEncoding::Utf8WithMark;
    else if (text->encoding == FileEncoding::Windows1252)
        return;
    text->text.remove(0, 1);
}

// A string as QDataStream writes it, read as far as the bytes go.
QString readStringAsFarAsItGoes(QDataStream &in, QByteArrayView rest)
{
    quint32 length = 0;
    in >> length;
    // QDataStream writes a QString as a byte count followed by UTF-16 data, and 0xFFFFFFFF marks a
    // null string, so that case gives an empty result.
    if (in.status() != QDataStream::Ok || length == 0xFFFFFFFFu)
        return {};
    const qsizetype at = qsizetype(in.device()->pos());
    const qsizetype available = std::max<qsizetype>(rest.size() - at, 0);
    // The count is rounded down to whole UTF-16 units. A length of 1000 with only 601 bytes left
    // gives 600 bytes, which is 300 characters. The bytes are taken as they lie, which works
    // because prepare() set the host's byte order.
    const qsizetype bytes = std::min<qsizetype>(qsizetype(length), available) & ~qsizetype(1);
    return QString(reinterpret_cast<const QChar *>(rest.data() + at), bytes / 2);
}

// What a damaged journal still holds, read field by field: a new document,
// without the path or the identity the damage may have changed.
RecoveredText readDamagedJournal(const recovery::Record &record)
{
    RecoveredText result;
    if (!record.headerRead || record.header.kind != recovery::RecordKind::Journal)
        return result;
    // Once any read fails, the stream's status stays bad. The later reads then yield nothing, and
    // readStringAsFarAsItGoes gives an empty text.
    QDataStream in(record.rest);
    prepare(in);
    qint32 encoding = 0;
    in >> encoding >> result.lineBreak;
    result.encoding = validEncoding(encoding) ? FileEncoding(encoding) : FileEncoding::Utf8;
    // Only the three known line breaks are kept. Anything else that a damaged record holds is
    // cleared.
    if (result.lineBreak != u"\r\n" && result.lineBreak != u"\n" && result.lineBreak != u"\r")
        result.lineBreak.clear();
    bool hasIdentity = false;
    FileIdentity identity;
    in >> hasIdentity;
    // The identity is read only to move past it and is then dropped. The path and name are not
    // carried over either.
    if (hasIdentity)
        in >> identity;
    result.text = readStringAsFarAsItGoes(in, record.rest);
    return result;
}

// A sound or unverified journal whose every field is as the format has it.
std::optional<RecoveredText> readJournal(const recovery::Record &record)
{
    if (record.state == recovery::Record::State::Damaged || record.header.kind != recovery::RecordKind::Journal)
        return std::nullopt;
    RecoveredText result;
    result.path = record.header.path;
    result.name = record.header.name;
    QDataStream in(record.rest);
    prepare(in);
    qint32 encoding = 0;
    in >> encoding >> result.lineBreak;
    // Only format 2 has the identity flag, so an Unverified (format 1) journal goes straight from
    // the line break to the text.
    if (record.state == recovery::Record::State::Sound) {
        bool hasIdentity = false;
        in >> hasIdentity;
        if (hasIdentity) {
            FileIdentity identity;
            in >> identity;
            result.identity = identity;
        }
    }
    in >> result.text;
    // atEnd() rejects trailing bytes, so a journal with extra data counts as damaged even when its
    // checksum holds.
    if (in.status() != QDataStream::Ok || !validEncoding(encoding) || !in.atEnd())
        return std::nullopt;
    result.encoding = FileEncoding(encoding);
    if (record.state == recovery::Record::State::Unverified)
        takeMarkOutOfText(&result);
    return result;
}

// What a journal gives back; a journal that does not read as its format has
// it counts as damaged, whatever its checksum says.
RecoveredText journalText(const recovery::Record &record, recovery::Record::State *state)
{
    *state = record.state;
    // A journal that fails the strict read is downgraded to Damaged, and whatever text the
    // field-by-field read recovers is returned.
    if (std::optional<RecoveredText> text = readJournal(record))
        return std::move(*text);
    *state = recovery::Record::State::Damaged;
    return readDamagedJournal(record);
}

class SystemClock : public RecoveryClock
{
public:
    // nowMsecs counts from construction on a monotonic timer, so changes to the wall clock do not
    // move due times.
    SystemClock()
    {
        m_elapsed.start();
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (timeout)
                timeout();
        });
    }
    qint64 nowMsecs() const override { return m_elapsed.elapsed(); }
    // QTimer::start restarts a timer that is already running, so each call replaces the pending
    // due time. Negative delays fire at once.
    void arm(qint64 delayMsecs) override { m_timer.start(int(std::max<qint64>(delayMsecs, 0))); }
    void disarm() override { m_timer.stop(); }

private:
    QElapsedTimer m_elapsed;
    QTimer m_timer;
};

} // namespace

namespace recovery {

QString Offer::title() const
{
    // A damaged record's path cannot be believed, so its stored name is shown instead, or failing
    // that the record's own file name.
    if (state == Record::State::Damaged || path.isEmpty())
        return name.isEmpty() ? QFileInfo(recordPath).fileName() : name;
    return path;
}

std::optional<RecoveredText> Offer::load() const
{
    const std::optional<Record> record = readRecord(recordPath);
    if (!record)
        return std::nullopt;
    if (kind == Kind::Journal) {
        // Read again, and checked again: it may have changed since the offer.
        Record::State now;
        return journalText(*record, &now);
    }
    DocumentFile::ReadResult read = DocumentFile::read(copyPath);
    // The copy must read without error and match the recorded size exactly. A copy that shrank or
    // grew gives nothing.
    if (!read.error.isEmpty() || read.bytes.size() != copySize)
        return std::nullopt;
    RecoveredText result;
    result.path = path;
    result.name = name;
    DocumentFile::Decoded decoded = DocumentFile::decode(read.bytes);
    // The final line break is split off the decoded text and kept in lineBreak, the same shape a
    // journal carries.
    result.lineBreak = DocumentFile::takeFinalLineBreak(decoded.text);
    result.text = std::move(decoded.text);
    result.encoding = decoded.encoding;
    // The file was being overwritten by this program: as it is now, it is ours.
    result.identity = DocumentFile::identify(path);
    return result;
}

void Offer::remove() const
{
    // The copy first: a record whose copy is gone is dropped unasked.
    if (!copyPath.isEmpty())
        QFile::remove(copyPath);
    QFile::remove(recordPath);
}

namespace {

// A backup record: the copy it names, complete and of the size recorded, or
// nothing; an unfinished copy goes, as its file was never touched.
bool readBackup(const Record &record, Offer *offer)
{
    // A Damaged record returns false, and findOffers then skips it without removing the copy or
    // the record.
    if (record.state != Record::State::Sound && record.state != Record::State::Unverified)
        return false;
    QDataStream in(record.rest);
    prepare(in);
    in >> offer->copyPath >> offer->copySize;
    return in.status() == QDataStream::Ok;
}

} // namespace

QList<Offer> findOffers()
{
    QList<Offer> offers;
    // An untrusted folder gives no offers and removes nothing. Stale temporaries are cleared
    // first, and only then are the journals and backups listed.
    if (!folderIsTrusted())
        return offers;
    removeStaleTemporaries();
    const QDir dir(folder());
    const QFileInfoList entries = dir.entryInfoList(
        {QLatin1Char('*') + kJournalSuffix, QLatin1Char('*') + kBackupSuffix, QStringLiteral("*.tmp")},
        QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        const std::optional<Record> record = readRecord(entry.filePath());
        // Skips records that readRecord refuses, and those whose writer is still running, so
        // another instance's live journal is never offered or deleted.
        if (!record || (record->headerRead && record->header.writer.isRunning()))
            continue;
        // A write cut short: the file it was to replace is whole.
        if (entry.suffix() == QLatin1String("tmp")) {
            // A leftover .tmp from writeAtomically is removed only when its header reads, which
            // proves it is a record and that its writer is gone. Anything else under that suffix
            // stays.
            if (record->headerRead)
                QFile::remove(entry.filePath());
            continue;
        }
        Offer offer;
        offer.state = record->state;
        // Only the state that journalText works out is kept at this point. The text itself is
        // loaded again in Offer::load.
        if (entry.suffix() == QLatin1String("journal"))
            journalText(*record, &offer.state);
        offer.name = record->header.name;
        offer.path = record->header.path;
        offer.recordPath = entry.filePath();
        offer.writtenMsecs = entry.lastModified().toMSecsSinceEpoch();
        if (entry.suffix() == QLatin1String("backup")) {
            offer.kind = Offer::Kind::Backup;
            // What a damaged record names cannot be believed, nor removed.
            if (!readBackup(*record, &offer))
                continue;
            // A copySize of -1 means the copy was never finished. A missing copy or one of another
            // size means the write that followed it completed. In either case the copy is deleted
            // only when its name carries the backup marker or it lies inside the recovery folder.
            if (offer.copySize < 0 || !QFileInfo::exists(offer.copyPath)
                || QFileInfo(offer.copyPath).size() != offer.copySize) {
                // Never finished (its file was not touched yet), or its write
                // completed: nothing to offer.
                const QString copyName = QFileInfo(offer.copyPath).fileName();
                if (copyName.contains(QLatin1String(".quillforge-backup-"))
                    || offer.copyPath.startsWith(folder() + QLatin1Char('/'))) {
                    QFile::remove(offer.copyPath);
                }
                QFile::remove(offer.recordPath);
                continue;
            }
        }
        offers.append(offer);
    }
    // Newest first by the record's modification time. The stable sort keeps listing order among
    // equal times.
    std::stable_sort(offers.begin(), offers.end(),
                     [](const Offer &a, const Offer &b) { return a.writtenMsecs > b.writtenMsecs; });
    return offers;
}

} // namespace recovery

RecoveryJournal::RecoveryJournal(Source source, QObject *parent)
    : QObject(parent)
    , m_source(std::move(source))
{
    // With a single thread, writes run one at a time and in the order they were submitted, so a
    // later journal cannot be overwritten by an earlier one.
    m_worker.setMaxThreadCount(1);
    setClock(std::make_unique<SystemClock>());
}

RecoveryJournal::~RecoveryJournal()
{
    // Waits for pending writes before removing the journal, which matters because the worker's
    // task holds this.
    discard();
}

void RecoveryJournal::setClock(std::unique_ptr<RecoveryClock> clock)
{
    // The old clock is disarmed before it is replaced, so its timer cannot fire into a journal
    // that no longer uses it. The longest-wait window also starts afresh.
    if (m_clock)
        m_clock->disarm();
    m_clock = std::move(clock);
    m_clock->timeout = [this] { onTimeout(); };
    m_firstUnwritten = -1;
}

void RecoveryJournal::noteChange()
{
    const qint64 now = m_clock->nowMsecs();
    if (m_firstUnwritten < 0)
        m_firstUnwritten = now;
    // If PauseMsecs were 2 s and LongestMsecs 10 s, with a change every second from t=0, each
    // change would push due to now+2 s until t=8 s. From then on, first+10 s=10 s is sooner, so a
    // write happens at 10 s even while the typing goes on.
    const qint64 due = std::min(now + PauseMsecs, m_firstUnwritten + LongestMsecs);
    m_clock->arm(due - now);
}

void RecoveryJournal::onTimeout()
{
    QElapsedTimer timer;
    timer.start();
    // The window is reset before the source is asked, so a change made during the write starts a
    // new window. A source that gives nothing skips the write entirely.
    m_firstUnwritten = -1;
    std::optional<RecoveredText> text = m_source();
    if (!text)
        return;
    submit(std::move(*text), timer.nsecsElapsed());
}

void RecoveryJournal::writeNow()
{
    m_clock->disarm();
    // onTimeout only queues the write, and waitForWrites then blocks until the worker has finished
    // it.
    onTimeout();
    waitForWrites();
}

void RecoveryJournal::submit(RecoveredText text, qint64 sourceNsecs)
{
    QElapsedTimer callerTimer;
    callerTimer.start();
    const QString path = filePath();
    // The path is recorded before the write runs, so discard removes the file even if it is being
    // written as discard is called.
    m_writtenPath = path;
    // Encoded here, so the text area's string is let go at once: held by the
    // worker, the next keystroke would have to copy the whole text.
    QByteArray bytes = encodeBody(text, ProcessStamp::current());
    text = RecoveredText();
    QElapsedTimer total;
    total.start();
    m_worker.start([this, bytes = std::move(bytes), path, total, sourceNsecs]() mutable {
        // makeFolder runs on every write, so a folder removed while the program runs is created
        // again.
        QString error = recovery::makeFolder();
        if (error.isEmpty())
            error = recovery::writeAtomically(path, recovery::sealRecord(std::move(bytes)));
        bytes.clear();
        const qint64 totalNsecs = total.nsecsElapsed() + sourceNsecs;
        const bool ok = error.isEmpty();
        if (!ok)
            qWarning("Could not write the recovery journal %s: %s", qPrintable(path), qPrintable(error));
        // Queued onto this object's thread, so m_lastCost and written() are only touched there,
        // never from the worker.
        QMetaObject::invokeMethod(this, [this, ok, error, totalNsecs] {
            m_lastCost.totalNsecs = totalNsecs;
            Q_EMIT written(ok, error);
        }, Qt::QueuedConnection);
    });
    // totalNsecs is 0 until the queued callback fills it in after the write.
    m_lastCost = {sourceNsecs + callerTimer.nsecsElapsed(), 0};
}

void RecoveryJournal::discard()
{
    if (m_clock)
        m_clock->disarm();
    m_firstUnwritten = -1;
    // Waiting first keeps a write already in progress from recreating the file after it has been
    // removed.
    waitForWrites();
    if (!m_writtenPath.isEmpty()) {
        QFile::remove(m_writtenPath);
        m_writtenPath.clear();
    }
}

void RecoveryJournal::waitForWrites()
{
    m_worker.waitForDone();
}

QString RecoveryJournal::filePath() const
{
    // Once a journal has been written, its path stays the same, so every later write replaces the
    // same file.
    if (!m_writtenPath.isEmpty())
        return m_writtenPath;
    return recovery::folder() + QLatin1Char('/') + ProcessStamp::current().fileStem() + kJournalSuffix;
}

QByteArray RecoveryJournal::encodeBody(const RecoveredText &text, const ProcessStamp &writer)
{
    QByteArray bytes;
    // Reserves two bytes per UTF-16 unit for the text and the path, plus 512 for the rest of the
    // header and fields, so the stream rarely has to reallocate.
    bytes.reserve(text.text.size() * 2 + text.path.size() * 2 + 512);
    QDataStream out(&bytes, QIODevice::WriteOnly);
    recovery::writeRecordHeader(out, {recovery::RecordKind::Journal, writer, text.path, text.name});
    // The order of encoding, line break, identity flag, identity and text must match readJournal
    // and readDamagedJournal.
    out << qint32(text.encoding) << text.lineBreak << text.identity.has_value();
    if (text.identity)
        out << *text.identity;
    out << text.text;
    return bytes;
}

QByteArray RecoveryJournal::encode(const RecoveredText &text, const ProcessStamp &writer)
{
    return recovery::sealRecord(encodeBody(text, writer));
}

} // namespace qf
