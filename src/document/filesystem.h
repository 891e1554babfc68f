#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace qf {

// The calls the document file and the recovery folder make on the file
// system when they write, each as the C library has it (-1 and errno on
// failure). One seam for all of them, so that a test can record their order
// and look at the disk at each step; the base class makes the real calls.
class FileSystem
{
public:
    virtual ~FileSystem() = default;

    virtual int open(const char *path, int flags, mode_t mode = 0);
    virtual int openAt(int folder, const char *name, int flags, mode_t mode = 0);
    virtual ssize_t write(int fd, const void *data, size_t size);
    virtual ssize_t writeAt(int fd, const void *data, size_t size, off_t offset);
    virtual int sync(int fd);
    virtual int close(int fd);
    virtual int rename(const char *from, const char *to);
    virtual int renameAt(int folder, const char *from, const char *to);
    virtual int unlink(const char *path);
    virtual int unlinkAt(int folder, const char *name);
    virtual int lstat(const char *path, struct stat *status);

    // The one in use: the real one, unless a test put another in place.
    static FileSystem &current();
    // nullptr puts the real one back.
    static void setCurrent(FileSystem *fileSystem);
};

} // namespace qf
