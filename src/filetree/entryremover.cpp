#include "filetree/entryremover.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Works on the names' bytes, relative to an open folder: a name that is not valid UTF-8 has
// no QString that leads back to it, and a folder replaced by a link while its contents are
// removed is never entered.
void removeEntry(int parentFd, const QByteArray &name, const QByteArray &path,
                 QList<QByteArray> &failed)
{
    struct stat status;
    if (::fstatat(parentFd, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            failed << path;
        return;
    }
    if (!S_ISDIR(status.st_mode)) {
        if (::unlinkat(parentFd, name.constData(), 0) != 0 && errno != ENOENT)
            failed << path;
        return;
    }

    const qsizetype failedBefore = failed.size();
    const int fd
        = ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        if (DIR *folder = ::fdopendir(fd)) {
            // Read whole before anything is removed: removing while reading may skip entries.
            std::vector<QByteArray> names;
            while (const dirent *entry = ::readdir(folder)) {
                const QByteArray entryName(entry->d_name);
                if (entryName != "." && entryName != "..")
                    names.push_back(entryName);
            }
            // In order, so that what stayed is named in a stable, readable order.
            std::sort(names.begin(), names.end());
            for (const QByteArray &entryName : names)
                removeEntry(::dirfd(folder), entryName, path + '/' + entryName, failed);
            ::closedir(folder);
        } else {
            ::close(fd);
        }
    }
    if (::unlinkat(parentFd, name.constData(), AT_REMOVEDIR) != 0 && errno != ENOENT
        && failed.size() == failedBefore)
        failed << path;
}

} // namespace

QStringList EntryRemover::remove(const QString &path)
{
    const QFileInfo info(path);
    const QByteArray parent = QFile::encodeName(info.absolutePath());
    QList<QByteArray> failed;
    const int parentFd = ::open(parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0) {
        if (errno != ENOENT)
            failed << QFile::encodeName(path);
    } else {
        removeEntry(parentFd, QFile::encodeName(info.fileName()), QFile::encodeName(path), failed);
        ::close(parentFd);
    }
    QStringList stayed;
    for (const QByteArray &entry : failed)
        stayed << QFile::decodeName(entry);
    return stayed;
}
