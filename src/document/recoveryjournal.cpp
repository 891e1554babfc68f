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

constexpr char kMagic[] = "QUILLFORGE-RECOVERY\n";
constexpr qint32 kFormat = 1;
const QString kJournalSuffix = QStringLiteral(".journal");
const QString kBackupSuffix = QStringLiteral(".backup");

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray readSmallFile(const char *path)
{
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(4096);
}

QByteArray bootId()
{
    static const QByteArray id = readSmallFile("/proc/sys/kernel/random/boot_id").trimmed();
    return id;
}

// Field 22 of /proc/<pid>/stat. The command name before it may hold spaces
// and parentheses, so the fields are counted after its last ')'.
qint64 startTimeOf(qint64 pid)
{
    const QByteArray stat = readSmallFile(QByteArray("/proc/" + QByteArray::number(pid) + "/stat").constData());
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return 0;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    return fields.size() > 19 ? fields.at(19).toLongLong() : 0;
}

QDataStream &operator<<(QDataStream &out, const ProcessStamp &stamp)
{
    return out << stamp.pid << stamp.boot << stamp.startTime;
}

QDataStream &operator>>(QDataStream &in, ProcessStamp &stamp)
{
    return in >> stamp.pid >> stamp.boot >> stamp.startTime;
}

void prepare(QDataStream &stream)
{
    stream.setVersion(QDataStream::Qt_6_4);
    // The host's order: the text goes out as it is held, without swapping.
    stream.setByteOrder(QSysInfo::ByteOrder == QSysInfo::LittleEndian ? QDataStream::LittleEndian
                                                                       : QDataStream::BigEndian);
}

enum class RecordKind : qint32 { Journal = 1, Backup = 2 };

struct Header
{
    RecordKind kind{};
    ProcessStamp writer;
    QString path;
    QString name;
};

// Reads a record up to its kind-specific part; the stream is left there.
bool readHeader(QDataStream &in, Header *header)
{
    QByteArray magic(qsizetype(sizeof kMagic - 1), Qt::Uninitialized);
    if (in.readRawData(magic.data(), int(magic.size())) != magic.size() || magic != kMagic)
        return false;
    prepare(in);
    qint32 format = 0;
    qint32 kind = 0;
    in >> format >> kind;
    if (format != kFormat || (kind != qint32(RecordKind::Journal) && kind != qint32(RecordKind::Backup)))
        return false;
    header->kind = RecordKind(kind);
    in >> header->writer >> header->path >> header->name;
    return in.status() == QDataStream::Ok;
}

void writeHeader(QDataStream &out, RecordKind kind, const ProcessStamp &writer, const QString &path,
                 const QString &name)
{
    out.writeRawData(kMagic, int(sizeof kMagic - 1));
    prepare(out);
    out << kFormat << qint32(kind) << writer << path << name;
}


class SystemClock : public RecoveryClock
{
public:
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
    void arm(qint64 delayMsecs) override { m_timer.start(int(std::max<qint64>(delayMsecs, 0))); }
    void disarm() override { m_timer.stop(); }

private:
    QElapsedTimer m_elapsed;
    QTimer m_timer;
};

} // namespace

ProcessStamp ProcessStamp::current()
{
    static const ProcessStamp stamp = running(::getpid());
    return stamp;
}

ProcessStamp ProcessStamp::running(qint64 pid)
{
    const qint64 start = pid > 0 ? startTimeOf(pid) : 0;
    if (start == 0)
        return {};
    return {pid, bootId(), start};
}

QString ProcessStamp::fileStem() const
{
    return QString::number(pid) + QLatin1Char('-') + QString::number(startTime);
}

namespace recovery {

QString folder()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // The base directory rules: a relative path is to be ignored.
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return QDir::cleanPath(state + QStringLiteral("/quillforge"));
}

QString makeFolder()
{
    const QByteArray path = QFile::encodeName(folder());
    // Missing parents are made as private as the folder itself.
    for (qsizetype slash = path.indexOf('/', 1); ; slash = path.indexOf('/', slash + 1)) {
        const QByteArray part = slash < 0 ? path : path.left(slash);
        if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST)
            return errorText(errno);
        if (slash < 0)
            break;
    }
    struct stat status;
    if (::lstat(path.constData(), &status) != 0)
        return errorText(errno);
    if (!S_ISDIR(status.st_mode))
        return errorText(ENOTDIR);
    if (status.st_uid != ::geteuid())
        return errorText(EPERM);
    if ((status.st_mode & 07777) != 0700 && ::chmod(path.constData(), 0700) != 0)
        return errorText(errno);
    return {};
}

QString writeAtomically(const QString &path, QByteArrayView bytes)
{
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temp = target + ".tmp";
    ::unlink(temp.constData());
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return errorText(errno);
    int error = writeFully(fd, bytes);
    if (!error && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && !error)
        error = errno;
    if (!error && ::rename(temp.constData(), target.constData()) != 0)
        error = errno;
    if (error) {
        ::unlink(temp.constData());
        return errorText(error);
    }
    const QByteArray folderPath = QFile::encodeName(QFileInfo(path).path());
    const int folderFd = ::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return {};
}

QString registerBackup(const QString &documentPath, const QString &copyPath, qint64 copySize, QString *error)
{
    if (QString made = makeFolder(); !made.isEmpty()) {
        *error = made;
        return {};
    }
    const ProcessStamp writer = ProcessStamp::current();
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    writeHeader(out, RecordKind::Backup, writer, documentPath, documentPath);
    out << copyPath << copySize;
    const QString record = folder() + QLatin1Char('/') + writer.fileStem() + kBackupSuffix;
    if (QString written = writeAtomically(record, bytes); !written.isEmpty()) {
        *error = written;
        return {};
    }
    return record;
}

std::optional<RecoveredText> Offer::load() const
{
    QFile file(recordPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QDataStream in(&file);
    Header header;
    if (!readHeader(in, &header))
        return std::nullopt;
    RecoveredText result;
    result.path = header.path;
    result.name = header.name;
    if (header.kind == RecordKind::Journal) {
        qint32 encoding = 0;
        in >> encoding >> result.lineBreak >> result.text;
        result.encoding = FileEncoding(encoding);
        if (in.status() != QDataStream::Ok)
            return std::nullopt;
        return result;
    }
    DocumentFile::ReadResult read = DocumentFile::read(copyPath);
    if (!read.error.isEmpty() || read.bytes.size() != copySize)
        return std::nullopt;
    DocumentFile::Decoded decoded = DocumentFile::decode(read.bytes);
    result.lineBreak = DocumentFile::takeFinalLineBreak(decoded.text);
    result.text = std::move(decoded.text);
    result.encoding = decoded.encoding;
    return result;
}

void Offer::remove() const
{
    // The copy first: a record whose copy is gone is dropped unasked.
    if (!copyPath.isEmpty())
        QFile::remove(copyPath);
    QFile::remove(recordPath);
}

QList<Offer> findOffers()
{
    QList<Offer> offers;
    const QDir dir(folder());
    const QFileInfoList entries = dir.entryInfoList(
        {QLatin1Char('*') + kJournalSuffix, QLatin1Char('*') + kBackupSuffix, QStringLiteral("*.tmp")},
        QDir::Files | QDir::Hidden);
    for (const QFileInfo &entry : entries) {
        QFile file(entry.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QDataStream in(&file);
        Header header;
        if (!readHeader(in, &header) || header.writer.isRunning())
            continue;
        // A write cut short: the file it was to replace is whole.
        if (entry.suffix() == QLatin1String("tmp")) {
            QFile::remove(entry.filePath());
            continue;
        }
        Offer offer;
        offer.name = header.name;
        offer.recordPath = entry.filePath();
        offer.writtenMsecs = entry.lastModified().toMSecsSinceEpoch();
        if (header.kind == RecordKind::Backup) {
            offer.kind = Offer::Kind::Backup;
            in >> offer.copyPath >> offer.copySize;
            if (in.status() != QDataStream::Ok)
                continue;
            if (!QFileInfo::exists(offer.copyPath)) {
                QFile::remove(offer.recordPath);
                continue;
            }
        }
        offers.append(offer);
    }
    std::stable_sort(offers.begin(), offers.end(),
                     [](const Offer &a, const Offer &b) { return a.writtenMsecs > b.writtenMsecs; });
    return offers;
}

} // namespace recovery

RecoveryJournal::RecoveryJournal(Source source, QObject *parent)
    : QObject(parent)
    , m_source(std::move(source))
{
    m_worker.setMaxThreadCount(1);
    setClock(std::make_unique<SystemClock>());
}

RecoveryJournal::~RecoveryJournal()
{
    discard();
}

void RecoveryJournal::setClock(std::unique_ptr<RecoveryClock> clock)
{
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
    const qint64 due = std::min(now + PauseMsecs, m_firstUnwritten + LongestMsecs);
    m_clock->arm(due - now);
}

void RecoveryJournal::onTimeout()
{
    QElapsedTimer timer;
    timer.start();
    m_firstUnwritten = -1;
    std::optional<RecoveredText> text = m_source();
    if (!text)
        return;
    submit(std::move(*text), timer.nsecsElapsed());
}

void RecoveryJournal::writeNow()
{
    m_clock->disarm();
    onTimeout();
    waitForWrites();
}

void RecoveryJournal::submit(RecoveredText text, qint64 sourceNsecs)
{
    QElapsedTimer callerTimer;
    callerTimer.start();
    const QString path = filePath();
    m_writtenPath = path;
    // Encoded here, so the text area's string is let go at once: held by the
    // worker, the next keystroke would have to copy the whole text.
    QByteArray bytes = encode(text, ProcessStamp::current());
    text = RecoveredText();
    QElapsedTimer total;
    total.start();
    m_worker.start([this, bytes = std::move(bytes), path, total, sourceNsecs]() mutable {
        QString error = recovery::makeFolder();
        if (error.isEmpty())
            error = recovery::writeAtomically(path, bytes);
        bytes.clear();
        const qint64 totalNsecs = total.nsecsElapsed() + sourceNsecs;
        const bool ok = error.isEmpty();
        if (!ok)
            qWarning("Could not write the recovery journal %s: %s", qPrintable(path), qPrintable(error));
        QMetaObject::invokeMethod(this, [this, ok, totalNsecs] {
            m_lastCost.totalNsecs = totalNsecs;
            Q_EMIT written(ok);
        }, Qt::QueuedConnection);
    });
    m_lastCost = {sourceNsecs + callerTimer.nsecsElapsed(), 0};
}

void RecoveryJournal::discard()
{
    if (m_clock)
        m_clock->disarm();
    m_firstUnwritten = -1;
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
    if (!m_writtenPath.isEmpty())
        return m_writtenPath;
    return recovery::folder() + QLatin1Char('/') + ProcessStamp::current().fileStem() + kJournalSuffix;
}

QByteArray RecoveryJournal::encode(const RecoveredText &text, const ProcessStamp &writer)
{
    QByteArray bytes;
    bytes.reserve(text.text.size() * 2 + text.path.size() * 2 + 256);
    QDataStream out(&bytes, QIODevice::WriteOnly);
    writeHeader(out, RecordKind::Journal, writer, text.path, text.name);
    out << qint32(text.encoding) << text.lineBreak << text.text;
    return bytes;
}

} // namespace qf
