#include "editor/documentfile.h"

#include "editor/recoveryjournal.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qf {

namespace {

// Bytes 0x80 to 0x9F of Windows-1252. The five bytes the code page leaves
// unassigned stand for the C1 controls of the same number, so every byte has
// exactly one character and back.
constexpr std::array<char16_t, 32> kHighHalf = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr std::array<char16_t, 256> kWindows1252 = [] {
    std::array<char16_t, 256> table{};
    for (int byte = 0; byte < 256; ++byte)
        table[byte] = (byte >= 0x80 && byte < 0xA0) ? kHighHalf[byte - 0x80] : char16_t(byte);
    return table;
}();

int windows1252Byte(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    const auto found = std::find(kHighHalf.begin(), kHighHalf.end(), c);
    return found == kHighHalf.end() ? -1 : 0x80 + int(found - kHighHalf.begin());
}

bool encodeWindows1252(QStringView text, char *&out)
{
    for (const QChar c : text) {
        const int byte = windows1252Byte(c.unicode());
        if (byte < 0)
            return false;
        *out++ = char(byte);
    }
    return true;
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString notRegularFile(const struct stat &status)
{
    return errorText(S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
}

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    void reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    // Closes now and reports the result: a deferred write error can show here.
    int close()
    {
        const int result = ::close(m_fd);
        m_fd = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int m_fd;
};

// Every write's count is compared with what was asked: on a full disk the
// first sign is a short write that sets no error.
int writeAll(int fd, QByteArrayView bytes, const std::function<void()> &afterWrite = {})
{
    constexpr qsizetype chunk = qsizetype(1) << 20;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const size_t wanted = size_t(std::min(chunk, bytes.size() - done));
        const ssize_t written = ::pwrite(fd, bytes.data() + done, wanted, off_t(done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        if (size_t(written) != wanted)
            return ENOSPC;
        done += written;
        if (afterWrite)
            afterWrite();
    }
    return 0;
}

int reserve(int fd, qsizetype size, bool keepSize)
{
    if (size == 0)
        return 0;
    int result;
    do {
        result = ::fallocate(fd, keepSize ? FALLOC_FL_KEEP_SIZE : 0, 0, off_t(size));
    } while (result != 0 && errno == EINTR);
    if (result == 0)
        return 0;
    // Not every file system can reserve; the checked writes still catch a
    // full disk there.
    if (errno == EOPNOTSUPP || errno == ENOSYS)
        return 0;
    return errno;
}

int syncAndTruncate(int fd, qsizetype size)
{
    if (::ftruncate(fd, off_t(size)) != 0)
        return errno;
    if (::fsync(fd) != 0)
        return errno;
    return 0;
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    if (slash == 0)
        return QByteArrayLiteral("/");
    return path.left(slash);
}

// Follows symbolic links to the file they finally name, which need not exist.
int resolveLinks(QByteArray path, QByteArray *target)
{
    for (int depth = 0; depth < 40; ++depth) {
        struct stat status;
        if (::lstat(path.constData(), &status) != 0) {
            if (errno != ENOENT)
                return errno;
            *target = path;
            return 0;
        }
        if (!S_ISLNK(status.st_mode)) {
            *target = path;
            return 0;
        }
        QByteArray link(qsizetype(status.st_size > 0 ? status.st_size : 4096) + 1, Qt::Uninitialized);
        const ssize_t length = ::readlink(path.constData(), link.data(), size_t(link.size()));
        if (length < 0)
            return errno;
        if (length >= link.size())
            return ENAMETOOLONG;
        link.truncate(length);
        path = link.startsWith('/') ? link : folderOf(path) + '/' + link;
    }
    return ELOOP;
}

void syncFolder(const QByteArray &folder)
{
    const FileDescriptor fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid())
        ::fsync(fd.get());
}

QByteArray fileNameOf(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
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
        FileDescriptor copy(create(folderOf(target) + "/." + fileNameOf(target) + ".quillforge-backup-" + stem));
        if (!copy.valid()) {
            if (const QString error = recovery::makeFolder(); !error.isEmpty())
                return error;
            copy.reset(create(QFile::encodeName(recovery::folder()) + '/' + stem + ".old"));
            if (!copy.valid())
                return errorText(errno);
        }
        qint64 size = 0;
        int error = copyContent(fd, copy.get(), afterWrite, &size);
        if (!error && ::fsync(copy.get()) != 0)
            error = errno;
        if (!error)
            error = copy.close();
        if (error) {
            ::unlink(m_copyPath.constData());
            m_copyPath.clear();
            return errorText(error);
        }
        syncFolder(folderOf(m_copyPath));
        QString registerError;
        m_record = recovery::registerBackup(documentPath, QFile::decodeName(m_copyPath), size, &registerError);
        if (m_record.isEmpty()) {
            ::unlink(m_copyPath.constData());
            m_copyPath.clear();
            return registerError;
        }
        return {};
    }

    // The new content is synced (or the old one put back): the copy goes,
    // then its record, so a record never names a copy that is half removed.
    void remove()
    {
        if (!m_copyPath.isEmpty()) {
            ::unlink(m_copyPath.constData());
            syncFolder(folderOf(m_copyPath));
        }
        if (!m_record.isEmpty())
            QFile::remove(m_record);
        m_copyPath.clear();
        m_record.clear();
    }

private:
    int create(const QByteArray &path)
    {
        // A copy a dead process of the same id left is of no use to anyone.
        ::unlink(path.constData());
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0600);
        if (fd >= 0)
            m_copyPath = path;
        return fd;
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
            const QByteArrayView chunk(buffer.constData(), got);
            qsizetype done = 0;
            while (done < chunk.size()) {
                const ssize_t written = ::write(to, chunk.data() + done, size_t(chunk.size() - done));
                if (written < 0 && errno == EINTR)
                    continue;
                if (written < 0)
                    return errno;
                if (written == 0)
                    return ENOSPC;
                done += written;
            }
            offset += got;
            if (afterWrite)
                afterWrite();
        }
        *size = offset;
        return 0;
    }

    QByteArray m_copyPath;
    QString m_record;
};

// Overwrites the file itself, keeping its inode. The old content is copied
// to disk first (see InPlaceBackup) and held in memory, so a write that fails
// midway can put it back and a process killed midway leaves it recoverable.
QString writeInPlace(const QByteArray &target, const QString &documentPath, QByteArrayView bytes,
                     const DocumentFile::WriteOptions &options)
{
    bool canRestore = true;
    FileDescriptor fd(::open(target.constData(), O_RDWR | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid() && errno == EACCES) {
        canRestore = false;
        fd.reset(::open(target.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
    }
    if (!fd.valid())
        return errorText(errno);
    struct stat status;
    if (::fstat(fd.get(), &status) != 0)
        return errorText(errno);
    if (!S_ISREG(status.st_mode))
        return notRegularFile(status);

    if (options.reserveSpace) {
        if (const int error = reserve(fd.get(), bytes.size(), true))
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

    int error = writeAll(fd.get(), bytes, options.afterInPlaceWrite);
    if (!error)
        error = syncAndTruncate(fd.get(), bytes.size());
    if (error) {
        // Put back, the copy is no longer needed; otherwise it is the only
        // whole version left and stays for the next start to offer.
        if (canRestore && writeAll(fd.get(), old) == 0 && syncAndTruncate(fd.get(), old.size()) == 0)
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
// old content stays whole until the new one is complete on disk.
Replaced writeReplacing(const QByteArray &target, const struct stat *old, QByteArrayView bytes,
                        bool reserveSpace, QString *error)
{
    const QByteArray folder = folderOf(target);
    QByteArray tempPath;
    FileDescriptor fd;
    for (int attempt = 0; attempt < 100 && !fd.valid(); ++attempt) {
        tempPath = folder + "/.quillforge-"
                 + QByteArray::number(QRandomGenerator::global()->generate64(), 16) + ".tmp";
        // A new file gets the usual mode through the umask; a replacement
        // stays private until it has taken the old file's mode.
        const int fdNumber = ::open(tempPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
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

    struct TempGuard
    {
        const QByteArray &path;
        bool keep = false;
        ~TempGuard()
        {
            if (!keep)
                ::unlink(path.constData());
        }
    } guard{tempPath};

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
    if (reserveSpace) {
        if (const int number = reserve(fd.get(), bytes.size(), false))
            return fail(number);
    }
    if (const int number = writeAll(fd.get(), bytes))
        return fail(number);
    if (::fsync(fd.get()) != 0)
        return fail(errno);
    if (const int number = fd.close())
        return fail(number);
    if (::rename(tempPath.constData(), target.constData()) != 0)
        return fail(errno);
    guard.keep = true;
    syncFolder(folder);
    return Replaced::Done;
}

} // namespace

DocumentFile::ReadResult DocumentFile::read(const QString &path)
{
    ReadResult result;
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty()) {
        result.error = errorText(ENOENT);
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
        return result;
    }

    // O_NONBLOCK: should the name have become a FIFO since the status was
    // taken, opening it must not wait for a writer.
    const FileDescriptor fd(::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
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

    QByteArray bytes(qsizetype(std::min<qint64>(status.st_size, MaxSize)), Qt::Uninitialized);
    qsizetype done = 0;
    for (;;) {
        if (done == bytes.size()) {
            // The file grew while it was read.
            if (bytes.size() > MaxSize) {
                result.error = errorText(EFBIG);
                return result;
            }
            bytes.resize(std::min<qsizetype>(bytes.size() + (qsizetype(1) << 20), MaxSize + 1));
        }
        const ssize_t got = ::read(fd.get(), bytes.data() + done, size_t(bytes.size() - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            result.error = errorText(errno);
            return result;
        }
        if (got == 0)
            break;
        done += got;
    }
    bytes.truncate(done);
    result.bytes = std::move(bytes);
    return result;
}

DocumentFile::Decoded DocumentFile::decode(const QByteArray &bytes)
{
    {
        QStringDecoder decoder(QStringConverter::Utf8,
                               QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        QString text = decoder.decode(bytes);
        // The encoding check catches what the decoder lets through without an
        // error flag, such as a sequence cut off at the end.
        if (!decoder.hasError()) {
            QStringEncoder encoder(QStringConverter::Utf8);
            if (QByteArray(encoder.encode(text)) == bytes)
                return {std::move(text), FileEncoding::Utf8};
        }
    }
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (const char byte : bytes)
        *out++ = kWindows1252[static_cast<unsigned char>(byte)];
    return {std::move(text), FileEncoding::Windows1252};
}

DocumentFile::Encoded DocumentFile::encode(QStringView text, QStringView lineBreak, FileEncoding preferred)
{
    if (preferred == FileEncoding::Windows1252) {
        QByteArray bytes(text.size() + lineBreak.size(), Qt::Uninitialized);
        char *out = bytes.data();
        if (encodeWindows1252(text, out) && encodeWindows1252(lineBreak, out))
            return {std::move(bytes), FileEncoding::Windows1252};
    }
    QStringEncoder encoder(QStringConverter::Utf8);
    QByteArray bytes(encoder.requiredSpace(text.size() + lineBreak.size()), Qt::Uninitialized);
    char *end = encoder.appendToBuffer(bytes.data(), text);
    end = encoder.appendToBuffer(end, lineBreak);
    bytes.truncate(end - bytes.constData());
    return {std::move(bytes), FileEncoding::Utf8};
}

QString DocumentFile::documentLineBreak(QStringView text, const QString &noBreak)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\n')
            return QStringLiteral("\n");
        if (c == u'\r' || c == u'\u2029')
            return QStringLiteral("\r\n");
    }
    return noBreak;
}

QString DocumentFile::takeFinalLineBreak(QString &text)
{
    const QString lineBreak = documentLineBreak(text, QString());
    if (lineBreak.isEmpty() || !text.endsWith(lineBreak))
        return {};
    text.chop(lineBreak.size());
    return lineBreak;
}

QString DocumentFile::write(const QString &path, QByteArrayView bytes, WriteOptions options)
{
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty())
        return errorText(ENOENT);
    QByteArray target;
    if (const int error = resolveLinks(native, &target))
        return errorText(error);

    struct stat status;
    const bool exists = ::stat(target.constData(), &status) == 0;
    if (!exists && errno != ENOENT)
        return errorText(errno);
    if (exists) {
        if (!S_ISREG(status.st_mode))
            return notRegularFile(status);
        // Renaming over a read-only file would succeed; its protection must
        // hold all the same.
        if (::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0)
            return errorText(errno);
        if (status.st_nlink > 1 || (::geteuid() != 0 && status.st_uid != ::geteuid()))
            return writeInPlace(target, path, bytes, options);
    }

    QString error;
    switch (writeReplacing(target, exists ? &status : nullptr, bytes, options.reserveSpace, &error)) {
    case Replaced::Done:
        return {};
    case Replaced::Failed:
        return error;
    case Replaced::UseInPlace:
        break;
    }
    return writeInPlace(target, path, bytes, options);
}

} // namespace qf
