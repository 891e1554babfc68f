#pragma once

#include "document/filesystem.h"

#include <QByteArrayView>

#include <cerrno>

#include <unistd.h>

namespace qf {

// Writes all of bytes at fd's position: 0, or the errno of the failure. A
// write that takes nothing is a full disk, which sets no error of its own.
inline int writeFully(int fd, QByteArrayView bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = FileSystem::current().write(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        if (written == 0)
            return ENOSPC;
        done += written;
    }
    return 0;
}

} // namespace qf
