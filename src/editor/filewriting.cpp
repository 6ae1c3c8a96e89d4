/*
 * Writes a byte array to a descriptor at explicit offsets, leaving the descriptor's own position
 * alone, and can flush it.
 */
#include "editor/filewriting.h"

#include <cerrno>

#include <unistd.h>

namespace FileWriting {

bool writeAll(int fd, const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t put
            = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(done));
        if (put < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes fails too, or the loop could spin forever.
        if (put <= 0)
            return false;
        done += put;
    }
    return true;
}

bool writeAllAndSync(int fd, const QByteArray &bytes)
{
    return writeAll(fd, bytes) && ::fsync(fd) == 0;
}

} // namespace FileWriting
