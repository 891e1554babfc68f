#pragma once

// The system calls a document's read and write are made of, with their
// error texts; for the files of the document folder alone.

#include "document/documentfile.h"
#include "document/filesystem.h"

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <functional>

struct stat;

namespace qf::fileops {

QString errorText(int error);
QString notRegularFile(const struct stat &status);

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            FileSystem::current().close(m_fd);
    }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    void reset(int fd)
    {
        if (m_fd >= 0)
            FileSystem::current().close(m_fd);
        m_fd = fd;
    }
    // Closes now and reports the result: a deferred write error can show here.
    int close()
    {
        const int result = FileSystem::current().close(m_fd);
        m_fd = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int m_fd;
};

// What a write puts in a file: its size, known before the first byte is
// written, and its bytes, chunk by chunk.
struct Content
{
    qsizetype size = 0;
    std::function<int(const std::function<int(QByteArrayView)> &)> forEachChunk;
};

Content contentOf(QByteArrayView bytes);
Content contentOf(const DocumentFile::EncodedText &text);

// Every write's count is compared with what was asked: on a full disk the
// first sign is a short write that sets no error. Content that does not
// come to the size it gave fails the write. Each chunk's writing back starts
// at once, so the final sync finds little left to do.
int writeAll(int fd, const Content &content, const std::function<void(qsizetype)> &afterChunk = {});
int reserve(int fd, qsizetype size, bool keepSize);
int syncAndTruncate(int fd, qsizetype size);
QByteArray folderOf(const QByteArray &path);
QByteArray nameOf(const QByteArray &path);
FileIdentity identityOf(const QByteArray &target, const struct stat *status);
// What lstat finds at target; anything that cannot be looked at counts as
// Other, so it never equals a file that was read or written.
FileIdentity identityAt(const QByteArray &target);
// Follows symbolic links to the file they finally name, which need not exist.
int resolveLinks(QByteArray path, QByteArray *target);
void syncFolder(const QByteArray &folder);
QByteArray fileNameOf(const QByteArray &path);

} // namespace qf::fileops
