/*
 * Implements each FileSystem call as a direct forward to the C library function of the same
 * meaning, returning its result and leaving errno as the call set it. The instance in use is held
 * in an atomic pointer: the journal's worker thread reads it through current() while a test swaps
 * it with setCurrent(), and the pointer is never null because setCurrent falls back to the
 * built-in real instance.
 */
#include "document/filesystem.h"

#include <atomic>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace qf {

namespace {

// Lives for the whole program, so the pointer that current() returns never dangles when no test
// has set one.
FileSystem realFileSystem;
// Read by the journal's worker thread too.
std::atomic<FileSystem *> inUse{&realFileSystem};

} // namespace

int FileSystem::open(const char *path, int flags, mode_t mode)
{
    return ::open(path, flags, mode);
}

int FileSystem::openAt(int folder, const char *name, int flags, mode_t mode)
{
    return ::openat(folder, name, flags, mode);
}

ssize_t FileSystem::write(int fd, const void *data, size_t size)
{
    return ::write(fd, data, size);
}

ssize_t FileSystem::writeAt(int fd, const void *data, size_t size, off_t offset)
{
    return ::pwrite(fd, data, size, offset);
}

int FileSystem::sync(int fd)
{
    return ::fsync(fd);
}

int FileSystem::close(int fd)
{
    return ::close(fd);
}

int FileSystem::rename(const char *from, const char *to)
{
    return ::rename(from, to);
}

int FileSystem::renameAt(int folder, const char *from, const char *to)
{
    // The same folder descriptor serves as both source and destination, so this only renames
    // within one folder.
    return ::renameat(folder, from, folder, to);
}

int FileSystem::unlink(const char *path)
{
    return ::unlink(path);
}

int FileSystem::unlinkAt(int folder, const char *name)
{
    return ::unlinkat(folder, name, 0);
}

int FileSystem::lstat(const char *path, struct stat *status)
{
    return ::lstat(path, status);
}

// The returned reference is only as long-lived as the object a test passed to setCurrent. A test
// must put the real one back before its own goes away.
FileSystem &FileSystem::current()
{
    return *inUse.load();
}

void FileSystem::setCurrent(FileSystem *fileSystem)
{
    inUse.store(fileSystem ? fileSystem : &realFileSystem);
}

} // namespace qf
