/*
 * Wraps the POSIX calls that reading and writing a document are built from, and each returns 0 or
 * an errno value instead of failing loudly. Content pairs a size known before writing with a
 * walker over its chunks. writeAll streams a Content with positioned writes, while reserve and
 * syncAndTruncate are the steps around it. The remaining functions work on paths and follow
 * symbolic links. Open, positioned write, sync, close and lstat go through FileSystem::current(),
 * so a test's file system sees them; fallocate, ftruncate, readlink and sync_file_range are called
 * directly.
 */
#include "document/fileops.h"

#include "document/filesystem.h"
#include "document/writefully.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qf::fileops {

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A directory gives the text for EISDIR; any other non-regular kind (fifo, device, socket) gives
// the text for EINVAL.
QString notRegularFile(const struct stat &status)
{
    return errorText(S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
}

// The lambda keeps the view, not a copy, so the viewed bytes must outlive the Content. A nonzero
// answer from take stops the walk and is returned as it is.
Content contentOf(QByteArrayView bytes)
{
    return {bytes.size(), [bytes](const std::function<int(QByteArrayView)> &take) {
                // 1 MiB pieces. For 2.5 MiB the pieces are 1 MiB, 1 MiB and 0.5 MiB, since
                // std::min trims the last one to what is left.
                constexpr qsizetype chunk = qsizetype(1) << 20;
                for (qsizetype done = 0; done < bytes.size(); done += chunk) {
                    if (const int answer = take(bytes.sliced(done, std::min(chunk, bytes.size() - done))))
                        return answer;
                }
                return 0;
            }};
}

// Captures text by reference, so the Content is only usable while text lives.
Content contentOf(const DocumentFile::EncodedText &text)
{
    return {text.size(), [&text](const std::function<int(QByteArrayView)> &take) { return text.forEachChunk(take); }};
}

int writeAll(int fd, const Content &content, const std::function<void(qsizetype)> &afterChunk)
{
    qsizetype done = 0;
    const int error = content.forEachChunk([&](QByteArrayView chunk) {
        // A chunk that would run past the announced size fails with EIO instead of writing beyond
        // it. Checking here, before the write, keeps the file from growing past size.
        if (chunk.size() > content.size - done)
            return EIO;
        for (;;) {
            // The offset is the running total. In the 2.5 MiB example the chunks go to offsets 0,
            // 1048576 and 2097152, so a retried chunk lands on the same bytes.
            const ssize_t written = FileSystem::current().writeAt(fd, chunk.data(), size_t(chunk.size()), off_t(done));
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0)
                return errno;
            // A nonzero count that falls short of the chunk is treated as a full disk, as the
            // header describes.
            if (written != chunk.size())
                return ENOSPC;
            break;
        }
        ::sync_file_range(fd, off_t(done), off_t(chunk.size()), SYNC_FILE_RANGE_WRITE);
        done += chunk.size();
        if (afterChunk)
            afterChunk(done);
        return 0;
    });
    if (error)
        return error;
    // Content that stops early (for example, reporting 10 bytes but yielding 6) passes every chunk
    // check yet ends here with EIO.
    return done == content.size ? 0 : EIO;
}

// keepSize reserves blocks without changing the file's length, which matters when the file is
// written in place and its old length must stay until the final truncate.
int reserve(int fd, qsizetype size, bool keepSize)
{
    // fallocate rejects a zero length with EINVAL, so an empty content skips the call.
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

// Truncating first drops the old tail when the new content is shorter. The following fsync then
// makes both the data and the new length durable together.
int syncAndTruncate(int fd, qsizetype size)
{
    if (::ftruncate(fd, off_t(size)) != 0)
        return errno;
    if (FileSystem::current().sync(fd) != 0)
        return errno;
    return 0;
}

// Examples: "notes.txt" gives ".", "/notes.txt" gives "/", and "/a/b/notes.txt" gives "/a/b".
QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    if (slash == 0)
        return QByteArrayLiteral("/");
    return path.left(slash);
}

QByteArray nameOf(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

FileIdentity identityOf(const QByteArray &target, const struct stat *status)
{
    FileIdentity identity;
    identity.target = target;
    if (!status)
        return identity;
    identity.kind = S_ISREG(status->st_mode)   ? FileIdentity::Kind::Regular
                  : S_ISLNK(status->st_mode) ? FileIdentity::Kind::Link
                                             : FileIdentity::Kind::Other;
    identity.device = quint64(status->st_dev);
    identity.inode = quint64(status->st_ino);
    identity.size = qint64(status->st_size);
    identity.modifiedSeconds = qint64(status->st_mtim.tv_sec);
    identity.modifiedNanoseconds = qint64(status->st_mtim.tv_nsec);
    return identity;
}

// Only a failure other than ENOENT is marked Other. A missing target keeps the kind that a
// FileIdentity with no status has.
FileIdentity identityAt(const QByteArray &target)
{
    struct stat status;
    if (FileSystem::current().lstat(target.constData(), &status) == 0)
        return identityOf(target, &status);
    FileIdentity identity = identityOf(target, nullptr);
    if (errno != ENOENT)
        identity.kind = FileIdentity::Kind::Other;
    return identity;
}

// Each step uses lstat, so a path that does not exist ends the walk with success and that path as
// target. A non-link also ends the walk.
int resolveLinks(QByteArray path, QByteArray *target)
{
    for (int depth = 0; depth < 40; ++depth) {
        struct stat status;
        if (FileSystem::current().lstat(path.constData(), &status) != 0) {
            if (errno != ENOENT)
                return errno;
            *target = path;
            return 0;
        }
        if (!S_ISLNK(status.st_mode)) {
            *target = path;
            return 0;
        }
        // The link's st_size gives its text length. When that is 0, a 4096-byte buffer is used
        // instead. The extra byte detects a link that is longer than expected.
        QByteArray link(qsizetype(status.st_size > 0 ? status.st_size : 4096) + 1, Qt::Uninitialized);
        const ssize_t length = ::readlink(path.constData(), link.data(), size_t(link.size()));
        if (length < 0)
            return errno;
        // Filling the whole buffer means the link's text may have been cut off, so it is refused
        // instead of being followed truncated.
        if (length >= link.size())
            return ENAMETOOLONG;
        link.truncate(length);
        // A relative link is taken from the link's own folder. For example, "/a/b/x" pointing to
        // "y/z" becomes "/a/b/y/z".
        path = link.startsWith('/') ? link : folderOf(path) + '/' + link;
    }
    // After 40 links without reaching a non-link, the chain is treated as a loop.
    return ELOOP;
}

// Syncing the folder makes renames and creations inside it durable. If the folder cannot be
// opened, or the sync fails, nothing is reported.
void syncFolder(const QByteArray &folder)
{
    const FileDescriptor fd(FileSystem::current().open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid())
        FileSystem::current().sync(fd.get());
}

QByteArray fileNameOf(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

} // namespace qf::fileops
