/*
 * Names processes by pid, boot id and start time, so a record outlives a reused pid without being
 * mistaken for a live process. It creates and checks the private recovery folder. Records are
 * written as temporary files that are synced and renamed, each laid out as magic, format, kind,
 * header, the kind's own body, and a trailing SHA-256 of everything before it. readRecord reverses
 * that layout and rates each record Sound, Unverified or Damaged. On that basis
 * removeStaleTemporaries deletes the save temporaries that dead processes registered, and
 * removeOwnFiles limits the deletion to plain files the user owns.
 */
#include "document/recoveryfolder.h"

#include "document/filesystem.h"
#include "document/writefully.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qf {

namespace {

// sizeof counts the terminating NUL, which is not part of the written magic, so the size drops it.
constexpr char kMagic[] = "QUILLFORGE-RECOVERY\n";
constexpr qsizetype kMagicSize = qsizetype(sizeof kMagic - 1);
// 1 had no checksum; 2 ends every record with one.
constexpr qint32 kFormat = 2;
// Format numbers up to this are a later version's; larger ones are damage.
constexpr qint32 kLatestConceivableFormat = 100;
// The raw SHA-256 digest length, which is what checksum() appends.
constexpr qsizetype kChecksumSize = 32;
const QString kTemporariesSuffix = QStringLiteral(".temporaries");

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Reads at most 4096 bytes and gives an empty array when the file cannot be opened. That is enough
// for the short /proc files read here.
QByteArray readSmallFile(const char *path)
{
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(4096);
}

QByteArray bootId()
{
    // Read once per process, because the boot id cannot change while this process runs.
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
    // Skipping ") " makes the first field the state, which is field 3. Field 22 is then index 22 -
    // 3 = 19. A missing or unreadable file gives 0, which running() treats as no such process.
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
    // A fixed stream version makes records read back the same under any later Qt.
    // recoveryjournal.cpp prepares its streams the same way, because it reads the bodies written
    // here.
    stream.setVersion(QDataStream::Qt_6_4);
    // The host's order: the text goes out as it is held, without swapping.
    stream.setByteOrder(QSysInfo::ByteOrder == QSysInfo::LittleEndian ? QDataStream::LittleEndian
                                                                       : QDataStream::BigEndian);
}

QByteArray checksum(QByteArrayView bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// A plain file of the user's own that nobody else may write, opened without
// following a link; -1 otherwise.
int openOwnFile(const QByteArray &path, struct stat *status)
{
    // O_NOFOLLOW fails on a symbolic link, and O_NONBLOCK keeps the open of a fifo from waiting
    // for a writer. The checks then use fstat on the descriptor, so they apply to the file that
    // was actually opened.
    const int fd = FileSystem::current().open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return -1;
    if (::fstat(fd, status) != 0 || !S_ISREG(status->st_mode) || status->st_uid != ::geteuid()
        || (status->st_mode & 022) != 0) {
        FileSystem::current().close(fd);
        return -1;
    }
    return fd;
}

// Stops at end of file or on a read error and truncates to what arrived. A file that shrank after
// fstat therefore yields fewer bytes, which readRecord then sees as a missing magic or a failed
// checksum.
QByteArray readAll(int fd, qint64 size)
{
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += got;
    }
    bytes.truncate(done);
    return bytes;
}

QString recordPath(const ProcessStamp &writer, const QString &suffix)
{
    return recovery::folder() + QLatin1Char('/') + writer.fileStem() + suffix;
}

} // namespace

ProcessStamp ProcessStamp::current()
{
    // Computed once per process and kept, so every record this process writes carries the same
    // stamp and file stem.
    static const ProcessStamp stamp = running(::getpid());
    return stamp;
}

ProcessStamp ProcessStamp::running(qint64 pid)
{
    // An empty stamp has pid 0, so isRunning() on it is false. A pid that is reused later gets a
    // different startTime, so it does not equal the stored stamp.
    const qint64 start = pid > 0 ? startTimeOf(pid) : 0;
    if (start == 0)
        return {};
    return {pid, bootId(), start};
}

QString ProcessStamp::fileStem() const
{
    // For example, pid 4242 started at tick 987654 gives "4242-987654". Every record of one
    // process shares this stem and differs only in suffix.
    return QString::number(pid) + QLatin1Char('-') + QString::number(startTime);
}

namespace recovery {

QString folder()
{
    // With XDG_STATE_HOME unset, empty or relative, the folder is the home directory plus
    // "/.local/state" and then the program's folder name. cleanPath removes doubled slashes or a
    // trailing one.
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
    // lstat is used, so a symbolic link in the folder's place fails the S_ISDIR test instead of
    // being followed.
    if (FileSystem::current().lstat(path.constData(), &status) != 0)
        return errorText(errno);
    if (!S_ISDIR(status.st_mode))
        return errorText(ENOTDIR);
    if (status.st_uid != ::geteuid())
        return errorText(EPERM);
    // The 07777 mask also covers the setuid, setgid and sticky bits, so any of them being set
    // triggers the chmod back to exactly 0700.
    if ((status.st_mode & 07777) != 0700 && ::chmod(path.constData(), 0700) != 0)
        return errorText(errno);
    return {};
}

bool folderIsTrusted()
{
    struct stat status;
    // Mode & 022 rejects group or other write permission. Read permission for others is tolerated
    // here, unlike in makeFolder.
    return FileSystem::current().lstat(QFile::encodeName(folder()).constData(), &status) == 0 && S_ISDIR(status.st_mode)
        && status.st_uid == ::geteuid() && (status.st_mode & 022) == 0;
}

QString writeAtomically(const QString &path, QByteArrayView bytes)
{
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temp = target + ".tmp";
    // Removes a .tmp left by an earlier failed write, since O_EXCL on the next line would
    // otherwise fail with EEXIST.
    FileSystem::current().unlink(temp.constData());
    const int fd = FileSystem::current().open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return errorText(errno);
    // The order is write, fsync, close, then rename. Because the rename happens only after the
    // data is durable, a crash leaves either the old record or the new one, complete. A close
    // error is kept only when no earlier error exists.
    int error = writeFully(fd, bytes);
    if (!error && FileSystem::current().sync(fd) != 0)
        error = errno;
    if (FileSystem::current().close(fd) != 0 && !error)
        error = errno;
    if (!error && FileSystem::current().rename(temp.constData(), target.constData()) != 0)
        error = errno;
    // On any failure the temporary file is unlinked and the existing record at path stays
    // untouched.
    if (error) {
        FileSystem::current().unlink(temp.constData());
        return errorText(error);
    }
    // Best effort: the rename is already done, so a failure to open or sync the folder is not
    // reported.
    const QByteArray folderPath = QFile::encodeName(QFileInfo(path).path());
    const int folderFd = FileSystem::current().open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        FileSystem::current().sync(folderFd);
        FileSystem::current().close(folderFd);
    }
    return {};
}

void writeRecordHeader(QDataStream &out, const RecordHeader &header)
{
    out.writeRawData(kMagic, int(kMagicSize));
    // The magic was written as raw bytes before the stream was prepared, so the version and byte
    // order affect only the fields after it.
    prepare(out);
    out << kFormat << qint32(header.kind) << header.writer << header.path << header.name;
}

QByteArray sealRecord(QByteArray body)
{
    // The digest covers everything before it, magic included. readRecord checks it over the same
    // span.
    body += checksum(body);
    return body;
}

std::optional<Record> readRecord(const QString &path)
{
    struct stat status;
    // A file that is not the user's own plain file gives nullopt, not a Damaged record, so the
    // callers skip it and never remove it.
    const int fd = openOwnFile(QFile::encodeName(path), &status);
    if (fd < 0)
        return std::nullopt;
    const QByteArray bytes = readAll(fd, status.st_size);
    FileSystem::current().close(fd);

    Record record;
    // From here on, a Record is returned with state Damaged and headerRead false unless a later
    // step sets them.
    if (!bytes.startsWith(QByteArrayView(kMagic, kMagicSize)))
        return record;
    QDataStream in(bytes);
    in.skipRawData(int(kMagicSize));
    prepare(in);
    qint32 format = 0;
    qint32 kind = 0;
    in >> format >> kind;
    if (in.status() != QDataStream::Ok)
        return record;
    // Formats 3 to 100 give nullopt, so a newer version's records are neither offered nor removed.
    // Format 0, negative values and anything above 100 fall through and stay Damaged.
    if (format > kFormat && format <= kLatestConceivableFormat)
        return std::nullopt;
    qsizetype end = bytes.size();
    // Format 1 is read without any check. Format 2 becomes Sound only when the final 32 bytes
    // equal the SHA-256 of all the bytes before them. A failed checksum leaves the record Damaged,
    // but its header is still parsed.
    if (format == 1) {
        record.state = Record::State::Unverified;
    } else if (format == kFormat && bytes.size() >= kMagicSize + kChecksumSize
               && checksum(QByteArrayView(bytes).chopped(kChecksumSize)) == QByteArrayView(bytes).last(kChecksumSize)) {
        record.state = Record::State::Sound;
        end -= kChecksumSize;
    }
    // A kind outside 1..3 leaves headerRead false. Callers then cannot rely on the writer stamp,
    // path or name.
    if (kind < qint32(RecordKind::Journal) || kind > qint32(RecordKind::Temporaries))
        return record;
    record.header.kind = RecordKind(kind);
    in >> record.header.writer >> record.header.path >> record.header.name;
    if (in.status() != QDataStream::Ok) {
        record.state = Record::State::Damaged;
        return record;
    }
    record.headerRead = true;
    const qsizetype at = qsizetype(in.device()->pos());
    // For a 500-byte Sound record whose header ends at byte 120, end is 468 and rest holds the 348
    // bytes between them. When a damaged header overruns end, rest is empty instead of negative.
    record.rest = bytes.sliced(std::min(at, end), std::max<qsizetype>(end - at, 0));
    return record;
}

// The record file is "<stem>.backup", so there is one per process. Calling again, for example with
// the final copySize, replaces the earlier record through the atomic rename. Both path and name in
// the header hold documentPath.
QString registerBackup(const QString &documentPath, const QString &copyPath, qint64 copySize, QString *error)
{
    if (QString made = makeFolder(); !made.isEmpty()) {
        *error = made;
        return {};
    }
    const ProcessStamp writer = ProcessStamp::current();
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    writeRecordHeader(out, {RecordKind::Backup, writer, documentPath, documentPath});
    out << copyPath << copySize;
    const QString record = recordPath(writer, QStringLiteral(".backup"));
    if (QString written = writeAtomically(record, sealRecord(std::move(bytes))); !written.isEmpty()) {
        *error = written;
        return {};
    }
    return record;
}

// Like registerBackup, this writes one "<stem>.temporaries" file per process, so a later
// registration replaces the earlier one. The header carries no path or name.
QString registerTemporaries(const QByteArray &folder, const QByteArray &namePrefix, QString *error)
{
    if (QString made = makeFolder(); !made.isEmpty()) {
        *error = made;
        return {};
    }
    const ProcessStamp writer = ProcessStamp::current();
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    writeRecordHeader(out, {RecordKind::Temporaries, writer, QString(), QString()});
    out << folder << namePrefix;
    const QString record = recordPath(writer, kTemporariesSuffix);
    if (QString written = writeAtomically(record, sealRecord(std::move(bytes))); !written.isEmpty()) {
        *error = written;
        return {};
    }
    return record;
}

// Does nothing unless the folder is trusted. Records that readRecord refuses are skipped and left
// alone, and so are records whose writer still runs.
void removeStaleTemporaries()
{
    if (!folderIsTrusted())
        return;
    const QDir dir(folder());
    for (const QFileInfo &entry : dir.entryInfoList({QLatin1Char('*') + kTemporariesSuffix}, QDir::Files | QDir::Hidden)) {
        const std::optional<Record> record = readRecord(entry.filePath());
        if (!record || (record->headerRead && record->header.writer.isRunning()))
            continue;
        QByteArray folderPath;
        QByteArray prefix;
        QDataStream in(record->rest);
        prepare(in);
        in >> folderPath >> prefix;
        // Only a sound record names files to remove; any other is dropped.
        if (record->state == Record::State::Sound && in.status() == QDataStream::Ok
            && record->header.kind == RecordKind::Temporaries && !prefix.isEmpty() && !prefix.contains('/')) {
            const int folderFd = FileSystem::current().open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            // fdopendir takes ownership of the descriptor it is given, and closedir closes it. A
            // duplicate is passed so that folderFd stays open for removeOwnFiles.
            if (DIR *listing = folderFd >= 0 ? ::fdopendir(::dup(folderFd)) : nullptr) {
                QList<QByteArray> stale;
                while (const dirent *found = ::readdir(listing)) {
                    const QByteArrayView name(found->d_name);
                    // The prefix, eight hex digits, ".tmp": nothing of another
                    // document whose name goes on like the prefix.
                    if (name.size() == prefix.size() + 12 && name.startsWith(prefix) && name.endsWith(".tmp")
                        && std::all_of(name.begin() + prefix.size(), name.end() - 4,
                                    [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; })) {
                        // Names are collected first and removed after the listing is closed, so
                        // readdir never runs while entries are being unlinked.
                        stale.append(name.toByteArray());
                    }
                }
                ::closedir(listing);
                removeOwnFiles(folderFd, stale);
            }
            if (folderFd >= 0)
                FileSystem::current().close(folderFd);
        }
        // The record itself goes in every case reached here, including Damaged or wrong-kind
        // records whose named files were left untouched.
        QFile::remove(entry.filePath());
    }
}

void removeOwnFiles(int folderFd, const QList<QByteArray> &names)
{
    for (const QByteArray &name : names) {
        struct stat status;
        // AT_SYMLINK_NOFOLLOW makes a symbolic link report as a link, which fails S_ISREG. Links,
        // folders and other users' files under a matching name are therefore kept.
        if (::fstatat(folderFd, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISREG(status.st_mode) && status.st_uid == ::geteuid()) {
            FileSystem::current().unlinkAt(folderFd, name.constData());
        }
    }
}

} // namespace recovery

} // namespace qf
