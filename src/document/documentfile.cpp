#include "document/documentfile.h"

#include "document/filesystem.h"
#include "document/fileops.h"
#include "document/recoveryfolder.h"
#include "document/writefully.h"
#include "platform/memorybudget.h"
#include "textfield/linebreakrule.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qf {

using namespace fileops;

namespace {
constexpr char16_t kEscapeBase = 0xDC00;

// The length of the valid UTF-8 sequence at the start of bytes, 0 if none.
qsizetype utf8SequenceAt(QByteArrayView bytes)
{
    const auto lead = static_cast<unsigned char>(bytes.front());
    const qsizetype length = lead < 0x80 ? 1 : lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
    if (length == 0 || length > bytes.size())
        return 0;
    const QByteArrayView sequence = bytes.first(length);
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString decoded = decoder.decode(sequence);
    return !decoder.hasError() && decoded.toUtf8() == sequence ? length : 0;
}

bool isEscape(const QString &path, qsizetype i)
{
    const char16_t c = path.at(i).unicode();
    return c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF && (i == 0 || !path.at(i - 1).isHighSurrogate());
}

// Temporary names: "." + document name + ".quillforge-" + pid + "-" + eight
// hex digits + ".tmp". The document's name is cut to fit the longest name a
// folder takes, the same way for every process.
constexpr qsizetype kMaxNameBytes = 255;
constexpr qsizetype kTemporaryExtra = 1 + 12 + 20 + 1 + 8 + 4;

QByteArray temporaryPrefix(const QByteArray &documentName)
{
    return '.' + documentName.left(kMaxNameBytes - kTemporaryExtra) + ".quillforge-";
}

// The process id a temporary name of the same prefix carries, or 0 when the
// rest is not in the form this program gives it.
qint64 temporaryOwner(QByteArrayView rest)
{
    if (!rest.endsWith(".tmp"))
        return 0;
    rest.chop(4);
    const qsizetype dash = rest.indexOf('-');
    if (dash <= 0 || rest.size() - dash - 1 != 8)
        return 0;
    bool ok = false;
    // Only the form of the unique part matters, not its value.
    (void)rest.sliced(dash + 1).toUInt(&ok, 16);
    if (!ok)
        return 0;
    const QByteArrayView digits = rest.first(dash);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    const qint64 pid = digits.toLongLong(&ok);
    return ok ? pid : 0;
}

bool processRuns(qint64 pid)
{
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return true; // not ours to judge
    return ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
}

// A save killed before its rename leaves its temporary file; the next save of
// the same document removes those whose process is gone. Only plain files of
// our own user are touched.
void removeStaleTemporaries(int folderFd, const QByteArray &documentName)
{
    const QByteArray prefix = temporaryPrefix(documentName);
    const int listFd = FileSystem::current().openAt(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return;
    DIR *listing = ::fdopendir(listFd);
    if (!listing) {
        FileSystem::current().close(listFd);
        return;
    }
    QList<QByteArray> stale;
    while (const dirent *entry = ::readdir(listing)) {
        const QByteArrayView name(entry->d_name);
        if (name.startsWith(prefix) && !processRuns(temporaryOwner(name.sliced(prefix.size()))))
            stale.append(name.toByteArray());
    }
    ::closedir(listing);
    recovery::removeOwnFiles(folderFd, stale);
}

// A complete, synced copy of a file's old content, registered in the recovery
// folder for as long as the file is overwritten in place.
class InPlaceBackup
{
public:
    InPlaceBackup() = default;
    InPlaceBackup(const InPlaceBackup &) = delete;
    InPlaceBackup &operator=(const InPlaceBackup &) = delete;

    // Copies what fd holds: beside the file when its folder allows, else in
    // the recovery folder. Empty on success.
    QString take(int fd, const QByteArray &target, const QString &documentPath,
                 const std::function<void()> &afterWrite)
    {
        const ProcessStamp self = ProcessStamp::current();
        const QByteArray stem = QFile::encodeName(self.fileStem());
        // Each place is recorded before the copy is made there: a copy cut
        // short by a crash is found and removed at the next start.
        QString error = use(folderOf(target) + "/." + fileNameOf(target) + ".quillforge-backup-" + stem, documentPath);
        if (!error.isEmpty() || !m_copy.valid()) {
            if (const QString made = recovery::makeFolder(); !made.isEmpty())
                return made;
            error = use(QFile::encodeName(recovery::folder()) + '/' + stem + ".old", documentPath);
            if (!error.isEmpty())
                return error;
            if (!m_copy.valid())
                return errorText(errno);
        }
        qint64 size = 0;
        int copyError = copyContent(fd, m_copy.get(), afterWrite, &size);
        if (!copyError && FileSystem::current().sync(m_copy.get()) != 0)
            copyError = errno;
        if (!copyError)
            copyError = m_copy.close();
        if (copyError) {
            remove();
            return errorText(copyError);
        }
        syncFolder(folderOf(m_copyPath));
        // Now complete: the record says so, and the next start offers it.
        if (recovery::registerBackup(documentPath, QFile::decodeName(m_copyPath), size, &error).isEmpty()) {
            remove();
            return error;
        }
        return {};
    }

    // The new content is synced (or the old one put back): the copy goes,
    // then its record, so a record never names a copy that is half removed.
    void remove()
    {
        m_copy.reset(-1);
        if (!m_copyPath.isEmpty()) {
            FileSystem::current().unlink(m_copyPath.constData());
            syncFolder(folderOf(m_copyPath));
        }
        if (!m_record.isEmpty())
            QFile::remove(m_record);
        m_copyPath.clear();
        m_record.clear();
    }

private:
    // Records path as the copy's place, then creates it there. Empty when
    // recorded (m_copy is then valid if the file could be made).
    QString use(const QByteArray &path, const QString &documentPath)
    {
        remove();
        QString error;
        m_record = recovery::registerBackup(documentPath, QFile::decodeName(path), -1, &error);
        if (m_record.isEmpty())
            return error;
        // A copy a dead process of the same id left is of no use to anyone.
        FileSystem::current().unlink(path.constData());
        m_copy.reset(FileSystem::current().open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0600));
        if (m_copy.valid())
            m_copyPath = path;
        return {};
    }

    static int copyContent(int from, int to, const std::function<void()> &afterWrite, qint64 *size)
    {
        QByteArray buffer(qsizetype(1) << 20, Qt::Uninitialized);
        qint64 offset = 0;
        for (;;) {
            const ssize_t got = ::pread(from, buffer.data(), size_t(buffer.size()), off_t(offset));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return errno;
            if (got == 0)
                break;
            if (const int error = writeFully(to, QByteArrayView(buffer.constData(), got)))
                return error;
            offset += got;
            if (afterWrite)
                afterWrite();
        }
        *size = offset;
        return 0;
    }

    FileDescriptor m_copy;
    QByteArray m_copyPath;
    QString m_record;
};

// Overwrites the file itself, keeping its inode. The old content is copied
// to disk first (see InPlaceBackup) and held in memory, so a write that fails
// midway can put it back and a process killed midway leaves it recoverable.
QString writeInPlace(const QByteArray &target, const QString &documentPath, const Content &bytes,
                     const DocumentFile::WriteOptions &options)
{
    bool canRestore = true;
    FileDescriptor fd(FileSystem::current().open(target.constData(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
    if (!fd.valid() && errno == EACCES) {
        canRestore = false;
        fd.reset(FileSystem::current().open(target.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
    }
    if (!fd.valid())
        return errorText(errno);
    struct stat status;
    if (::fstat(fd.get(), &status) != 0)
        return errorText(errno);
    if (!S_ISREG(status.st_mode))
        return notRegularFile(status);

    if (options.reserveSpace) {
        if (const int error = reserve(fd.get(), bytes.size, true))
            return errorText(error);
    }

    // A file that cannot be read cannot be copied either; it is written as
    // before, since nothing of it could have been shown to the user.
    InPlaceBackup backup;
    if (canRestore) {
        if (const QString error = backup.take(fd.get(), target, documentPath, options.afterInPlaceWrite);
            !error.isEmpty()) {
            return error;
        }
    }

    QByteArray old;
    if (canRestore && status.st_size <= DocumentFile::MaxSize) {
        old.resize(qsizetype(status.st_size));
        qsizetype done = 0;
        while (done < old.size()) {
            const ssize_t got = ::pread(fd.get(), old.data() + done, size_t(old.size() - done), off_t(done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += got;
        }
        canRestore = done == old.size();
    } else {
        canRestore = false;
    }

    const auto afterChunk = [&options, &bytes](qsizetype done) {
        if (options.afterInPlaceWrite)
            options.afterInPlaceWrite();
        if (options.progress)
            options.progress->advance(done, bytes.size);
    };
    int error = writeAll(fd.get(), bytes, afterChunk);
    if (!error)
        error = syncAndTruncate(fd.get(), bytes.size);
    if (error) {
        // Put back, the copy is no longer needed; otherwise it is the only
        // whole version left and stays for the next start to offer.
        if (canRestore && writeAll(fd.get(), contentOf(old)) == 0 && syncAndTruncate(fd.get(), old.size()) == 0)
            backup.remove();
        return errorText(error);
    }
    if (const int closeError = fd.close())
        return errorText(closeError);
    backup.remove();
    return {};
}

enum class Replaced { Done, Failed, UseInPlace };

// Writes a new file beside the target and renames it over the target, so the
// old content stays whole until the new one is complete on disk. Everything
// happens in the one folder that was opened, whatever its path leads to now.
// The record of the temporary files one save makes, for as long as they may
// exist: a save killed midway leaves one that the next start removes.
class TemporariesRecord
{
public:
    TemporariesRecord(const QByteArray &folder, const QByteArray &namePrefix)
    {
        QString error;
        // Without a recovery folder the save goes on: the document's next
        // save still removes what this one leaves.
        m_record = recovery::registerTemporaries(absolute(folder), namePrefix, &error);
    }
    TemporariesRecord(const TemporariesRecord &) = delete;
    TemporariesRecord &operator=(const TemporariesRecord &) = delete;
    ~TemporariesRecord()
    {
        if (!m_record.isEmpty())
            QFile::remove(m_record);
    }

private:
    static QByteArray absolute(const QByteArray &folder)
    {
        if (folder.startsWith('/'))
            return folder;
        char *current = ::getcwd(nullptr, 0);
        const QByteArray path = QByteArray(current ? current : "") + '/' + folder;
        std::free(current);
        return path;
    }

    QString m_record;
};

Replaced writeReplacing(int folderFd, const QByteArray &folder, const QByteArray &name, const struct stat *old,
                        const Content &bytes, const DocumentFile::WriteOptions &options, QString *error,
                        struct stat *written)
{
    const auto step = [&options] {
        if (options.afterStep)
            options.afterStep();
    };
    const TemporariesRecord record(folder, temporaryPrefix(name) + QByteArray::number(::getpid()) + '-');
    QByteArray tempName;
    FileDescriptor fd;
    for (int attempt = 0; attempt < 100 && !fd.valid(); ++attempt) {
        tempName = DocumentFile::temporaryName(name, ::getpid(), QRandomGenerator::global()->generate());
        // A new file gets the usual mode through the umask; a replacement
        // stays private until it has taken the old file's mode.
        const int fdNumber = FileSystem::current().openAt(folderFd, tempName.constData(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW,
                                      old ? 0600 : 0666);
        if (fdNumber < 0 && errno != EEXIST)
            break;
        fd.reset(fdNumber);
    }
    if (!fd.valid()) {
        const int openError = errno;
        if (old && (openError == EACCES || openError == EPERM))
            return Replaced::UseInPlace;
        *error = errorText(openError);
        return Replaced::Failed;
    }
    step();

    struct TempGuard
    {
        int folderFd;
        const QByteArray &name;
        bool keep = false;
        ~TempGuard()
        {
            if (!keep)
                FileSystem::current().unlinkAt(folderFd, name.constData());
        }
    } guard{folderFd, tempName};

    const auto fail = [error](int number) {
        *error = errorText(number);
        return Replaced::Failed;
    };

    if (old) {
        struct stat created;
        if (::fstat(fd.get(), &created) != 0)
            return fail(errno);
        // Owner before mode: a change of owner clears the set-id bits.
        if ((created.st_uid != old->st_uid || created.st_gid != old->st_gid)
            && ::fchown(fd.get(), old->st_uid, old->st_gid) != 0) {
            return Replaced::UseInPlace;
        }
        if (::fchmod(fd.get(), old->st_mode & 07777) != 0)
            return fail(errno);
    }
    if (options.reserveSpace) {
        if (const int number = reserve(fd.get(), bytes.size, false))
            return fail(number);
    }
    const auto afterChunk = [&](qsizetype done) {
        step();
        if (options.progress)
            options.progress->advance(done, bytes.size);
    };
    if (const int number = writeAll(fd.get(), bytes, afterChunk))
        return fail(number);
    if (FileSystem::current().sync(fd.get()) != 0)
        return fail(errno);
    // Taken from the file itself: what is at the name after the rename may
    // already be another program's.
    if (::fstat(fd.get(), written) != 0)
        return fail(errno);
    if (const int number = fd.close())
        return fail(number);
    step();
    if (FileSystem::current().renameAt(folderFd, tempName.constData(), name.constData()) != 0)
        return fail(errno);
    guard.keep = true;
    step();
    FileSystem::current().sync(folderFd);
    return Replaced::Done;
}

} // namespace

DocumentFile::ReadResult DocumentFile::read(const QString &path, ProgressSink *progress)
{
    ReadResult result;
    const QByteArray native = nativePath(path);
    if (native.isEmpty()) {
        result.error = errorText(ENOENT);
        return result;
    }
    QByteArray target;
    if (const int error = resolveLinks(native, &target)) {
        result.error = errorText(error);
        return result;
    }
    struct stat status;
    if (::stat(native.constData(), &status) != 0) {
        result.error = errorText(errno);
        return result;
    }
    if (!S_ISREG(status.st_mode)) {
        result.error = notRegularFile(status);
        return result;
    }
    if (status.st_size > MaxSize) {
        result.error = errorText(EFBIG);
        result.tooLarge = true;
        return result;
    }

    // O_NONBLOCK: should the name have become a FIFO since the status was
    // taken, opening it must not wait for a writer.
    const FileDescriptor fd(FileSystem::current().open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.valid()) {
        result.error = errorText(errno);
        return result;
    }
    if (::fstat(fd.get(), &status) != 0) {
        result.error = errorText(errno);
        return result;
    }
    if (!S_ISREG(status.st_mode)) {
        result.error = notRegularFile(status);
        return result;
    }

    // One byte over the size, so that the end shows as a read of nothing
    // instead of a grown buffer: growing copies the whole file once more.
    QByteArray bytes(qsizetype(std::min<qint64>(status.st_size, MaxSize)) + 1, Qt::Uninitialized);
    memory::prepareToFill(bytes.data(), bytes.size());
    qsizetype done = 0;
    for (;;) {
        if (done == bytes.size()) {
            // The file grew while it was read.
            if (bytes.size() > MaxSize) {
                result.error = errorText(EFBIG);
                result.tooLarge = true;
                return result;
            }
            bytes.resize(std::min<qsizetype>(bytes.size() + (qsizetype(1) << 20), MaxSize + 1));
        }
        // In pieces, so that a large file reports how far it has got.
        constexpr qsizetype piece = qsizetype(4) << 20;
        const ssize_t got = ::read(fd.get(), bytes.data() + done, size_t(std::min(bytes.size() - done, piece)));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            result.error = errorText(errno);
            return result;
        }
        if (got == 0)
            break;
        done += got;
        if (progress)
            progress->advance(done, std::max(done, bytes.size() - 1));
    }
    bytes.truncate(done);
    result.bytes = std::move(bytes);
    result.identity = identityOf(target, &status);
    return result;
}

QString DocumentFile::documentLineBreak(QStringView text, const QString &noBreak)
{
    const qsizetype first = firstLineBreak(text);
    return first < 0 ? noBreak : documentLineBreakAt(text, first);
}

QString DocumentFile::takeFinalLineBreak(QString &text)
{
    const QString taken = finalLineBreak(text);
    text.chop(taken.size());
    return taken;
}

QString DocumentFile::finalLineBreak(QStringView text)
{
    const QString lineBreak = documentLineBreak(text, QString());
    if (lineBreak.isEmpty())
        return {};
    qsizetype size = 0;
    if (text.endsWith(lineBreak))
        size = lineBreak.size();
    else if (text.endsWith(u"\r\n"))
        size = 2;
    else if (text.endsWith(u'\n') || text.endsWith(u'\r'))
        size = 1;
    return text.right(size).toString();
}

QString DocumentFile::pathFromNative(QByteArrayView native)
{
    QString path = QFile::decodeName(native.toByteArray());
    if (QFile::encodeName(path) == native)
        return path;
    path.clear();
    qsizetype i = 0;
    while (i < native.size()) {
        qsizetype valid = 0;
        while (i + valid < native.size()) {
            const qsizetype length = utf8SequenceAt(native.sliced(i + valid));
            if (length == 0)
                break;
            valid += length;
        }
        path += QString::fromUtf8(native.sliced(i, valid));
        i += valid;
        if (i < native.size())
            path += QChar(char16_t(kEscapeBase + static_cast<unsigned char>(native[i++])));
    }
    return path;
}

QByteArray DocumentFile::nativePath(const QString &path)
{
    bool escaped = false;
    for (qsizetype i = 0; i < path.size() && !escaped; ++i)
        escaped = isEscape(path, i);
    if (!escaped)
        return QFile::encodeName(path);
    QByteArray native;
    qsizetype from = 0;
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (!isEscape(path, i))
            continue;
        native += QStringView(path).sliced(from, i - from).toUtf8();
        native += char(path.at(i).unicode() - kEscapeBase);
        from = i + 1;
    }
    native += QStringView(path).sliced(from).toUtf8();
    return native;
}

FileIdentity DocumentFile::identify(const QString &path)
{
    const QByteArray native = nativePath(path);
    QByteArray target;
    if (native.isEmpty() || resolveLinks(native, &target) != 0) {
        FileIdentity identity = identityOf(native, nullptr);
        identity.kind = FileIdentity::Kind::Other;
        return identity;
    }
    return identityAt(target);
}

FileIdentity DocumentFile::identifyTarget(const FileIdentity &known)
{
    return identityAt(known.target);
}

FileIdentity DocumentFile::unknownIdentity(const QString &path)
{
    FileIdentity identity = identify(path);
    const QByteArray target = identity.target;
    identity = FileIdentity();
    identity.target = target;
    return identity;
}

bool DocumentFile::isProtectedButWritable(const QString &path)
{
    const QByteArray native = nativePath(path);
    struct stat status;
    return !native.isEmpty() && ::stat(native.constData(), &status) == 0 && S_ISREG(status.st_mode)
        && (status.st_mode & 0222) == 0 && ::access(native.constData(), W_OK) == 0;
}

QByteArray DocumentFile::temporaryName(const QByteArray &documentName, qint64 pid, quint32 unique)
{
    return temporaryPrefix(documentName) + QByteArray::number(pid) + '-'
         + QByteArray::number(unique, 16).rightJustified(8, '0') + ".tmp";
}

namespace {

DocumentFile::WriteResult writeContent(const QString &path, const Content &bytes,
                                       const DocumentFile::WriteOptions &options)
{
    using WriteResult = DocumentFile::WriteResult;
    WriteResult result;
    const auto failed = [&result](int error) {
        result.error = errorText(error);
        return result;
    };
    QByteArray target;
    if (options.expected) {
        target = options.expected->target;
    } else {
        const QByteArray native = DocumentFile::nativePath(path);
        if (native.isEmpty())
            return failed(ENOENT);
        if (const int error = resolveLinks(native, &target))
            return failed(error);
    }
    const QByteArray name = nameOf(target);
    if (name.isEmpty())
        return failed(target.isEmpty() ? ENOENT : EISDIR);
    const FileDescriptor folder(FileSystem::current().open(folderOf(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid())
        return failed(errno);

    struct stat status;
    const bool exists = ::fstatat(folder.get(), name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT)
        return failed(errno);
    if (options.expected && identityOf(target, exists ? &status : nullptr) != *options.expected) {
        result.changed = true;
        return failed(ESTALE);
    }
    // A link the caller saw and accepted is replaced by the file; one that
    // appeared after the path was resolved is refused.
    const bool replacesLink = exists && S_ISLNK(status.st_mode);
    if (replacesLink && !options.expected)
        return failed(ELOOP);
    const bool existing = exists && !replacesLink;
    removeStaleTemporaries(folder.get(), name);

    bool inPlace = false;
    if (existing) {
        if (!S_ISREG(status.st_mode))
            return failed(S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
        // Renaming over a read-only file would succeed; its protection must
        // hold all the same.
        if (::faccessat(folder.get(), name.constData(), W_OK, AT_EACCESS) != 0)
            return failed(errno);
        inPlace = status.st_nlink > 1 || (::geteuid() != 0 && status.st_uid != ::geteuid());
    }

    if (!inPlace) {
        struct stat written;
        switch (writeReplacing(folder.get(), folderOf(target), name, existing ? &status : nullptr, bytes, options,
                               &result.error, &written)) {
        case Replaced::Done:
            result.identity = identityOf(target, &written);
            return result;
        case Replaced::Failed:
            return result;
        case Replaced::UseInPlace:
            break;
        }
    }
    result.error = writeInPlace(target, path, bytes, options);
    if (result.error.isEmpty()) {
        const bool found = ::fstatat(folder.get(), name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0;
        result.identity = identityOf(target, found ? &status : nullptr);
    }
    return result;
}

} // namespace

DocumentFile::WriteResult DocumentFile::writeFile(const QString &path, QByteArrayView bytes,
                                                  const WriteOptions &options)
{
    return writeContent(path, contentOf(bytes), options);
}

DocumentFile::WriteResult DocumentFile::writeFile(const QString &path, const EncodedText &content,
                                                  const WriteOptions &options)
{
    return writeContent(path, contentOf(content), options);
}

} // namespace qf
