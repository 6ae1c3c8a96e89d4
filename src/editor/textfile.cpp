#include "editor/textfile.h"

#include "editor/filewriting.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

TextFile::Stamp stampFrom(const struct stat &status)
{
    TextFile::Stamp stamp;
    stamp.exists = true;
    stamp.size = qint64(status.st_size);
    stamp.modifiedSeconds = qint64(status.st_mtim.tv_sec);
    stamp.modifiedNanoseconds = qint64(status.st_mtim.tv_nsec);
    stamp.device = quint64(status.st_dev);
    stamp.inode = quint64(status.st_ino);
    return stamp;
}

// Opening a FIFO for reading blocks until a writer appears, and a device such as
// /dev/zero never ends, so the kind of file is checked on the open descriptor
// (no race with a rename in between) before anything is read.
bool openRegularFile(const QString &path, QFile &file, TextFile::Stamp &stamp)
{
    const QByteArray nativePath = QFile::encodeName(path);
    const int fd = ::open(nativePath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    stamp = stampFrom(status);
    return true;
}

// After CR LF has become LF, every CR left is a line break of its own. The document
// would take the CR of a CR CR LF together with the LF that the replacement left behind
// it, losing a line (and the search's line numbers would no longer meet the editor's).
void breakAtEveryCarriageReturn(QString &text)
{
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

bool readAll(int fd, QByteArray &bytes)
{
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        bytes.append(buffer, qsizetype(got));
    }
}

using FileWriting::writeAll;

bool syncFolder(const QString &folder)
{
    const int fd
        = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

// Makes `path` a new file holding `bytes`, on the disk together with its folder entry
// when this returns true; an existing file of that name is never replaced.
bool createSyncedFile(const QString &path, const QByteArray &bytes)
{
    const QString folder = QFileInfo(path).absolutePath();
    const QByteArray nativePath = QFile::encodeName(path);
    // An unnamed file gets its name only once all of it is on the disk, so a crash
    // while it is written leaves no half copy behind.
    int fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        if (!FileWriting::writeAllAndSync(fd, bytes)) {
            ::close(fd);
            return false;
        }
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        const bool linked = ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, nativePath.constData(),
                                     AT_SYMLINK_FOLLOW)
            == 0;
        const int error = errno;
        ::close(fd);
        if (linked)
            return syncFolder(folder);
        // Without /proc the unnamed file cannot be given its name.
        if (error != ENOENT)
            return false;
    }
    fd = ::open(nativePath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool created = FileWriting::writeAllAndSync(fd, bytes);
    created = ::close(fd) == 0 && created;
    if (!created) {
        ::unlink(nativePath.constData());
        return false;
    }
    return syncFolder(folder);
}

void removeSynced(const QString &path)
{
    if (::unlink(QFile::encodeName(path).constData()) == 0)
        syncFolder(QFileInfo(path).absolutePath());
}

// Writing into a file takes away its set-user-ID and set-group-ID bits (unless root
// writes); they are put back, as far as the file's owner allows.
bool keepsMode(int fd, mode_t mode)
{
    struct stat status;
    if (::fstat(fd, &status) != 0)
        return false;
    if ((status.st_mode & 07777) == (mode & 07777))
        return true;
    return ::fchmod(fd, mode & 07777) == 0 && ::fstat(fd, &status) == 0
        && (status.st_mode & 07777) == (mode & 07777);
}

} // namespace

bool TextFile::Stamp::operator==(const Stamp &other) const
{
    return exists == other.exists && size == other.size && modifiedSeconds == other.modifiedSeconds
        && modifiedNanoseconds == other.modifiedNanoseconds && device == other.device
        && inode == other.inode;
}

TextFile::TextFile(const QString &path)
    : filePath(path)
{ }

bool TextFile::read(QString &text)
{
    QFile file;
    Stamp opened;
    refusedForSize = false;
    if (!openRegularFile(filePath, file, opened))
        return false;
    // Read no further than the limit, in case the file grows while it is read.
    refusedForSize = opened.size > maxFileSize;
    if (refusedForSize)
        return false;
    QByteArray bytes = file.read(maxFileSize + 1);
    if (file.error() != QFileDevice::NoError)
        return false;
    refusedForSize = bytes.size() > maxFileSize;
    if (refusedForSize)
        return false;
    knownStamp = opened;

    // A byte order mark of UTF-16 or UTF-32 switches the encoding, as it does for a
    // text stream reading the file and for the search in files.
    const std::optional<QStringConverter::Encoding> marked
        = QStringConverter::encodingForData(bytes);
    if (marked && *marked != QStringConverter::Utf8) {
        QStringDecoder decoder(*marked, QStringConverter::Flag::Stateless);
        text = decoder.decode(bytes);
        bytes.clear();
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        breakAtEveryCarriageReturn(text);
        readEncoding = *marked == QStringConverter::Utf16LE || *marked == QStringConverter::Utf16BE
                || *marked == QStringConverter::Utf16
            ? Encoding::Utf16
            : Encoding::Utf32;
        return true;
    }

    // Read in binary and turn only CR LF into LF: text mode would drop every
    // carriage return, joining lines that are separated by a lone CR.
    bytes.replace("\r\n", "\n");
    // Stateless, so that a sequence cut off at the end of the file counts as an
    // error instead of being kept back, unseen, for more input.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    text = decoder.decode(bytes);
    breakAtEveryCarriageReturn(text);
    readEncoding = decoder.hasError() ? Encoding::InvalidUtf8 : Encoding::Utf8;
    return true;
}

bool TextFile::write(const QString &text)
{
    keptCopy.clear();
    restored = false;
    QStringEncoder encoder(QStringConverter::Utf8);
    const QByteArray bytes = encoder.encode(text);

    const QByteArray nativePath = QFile::encodeName(filePath);
    struct stat status;
    const bool exists = ::stat(nativePath.constData(), &status) == 0;
    // Replacing a FIFO or a device by a regular file would destroy what it is.
    if (exists && !S_ISREG(status.st_mode))
        return false;
    if (exists && replacingLoses(status))
        return writeInPlace(bytes);

    // The text goes to a temporary file that replaces the old one only when all of
    // it was written, so a failed save leaves the file as it was. QSaveFile writes
    // through a symbolic link to its target and keeps the permission bits; the
    // set-user-ID, set-group-ID and sticky bits it leaves out are given here, and
    // where the new file cannot take them the old one is written into instead.
    QSaveFile file(filePath);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return exists && writeInPlace(bytes);
    if (exists && !keepsMode(int(file.handle()), status.st_mode)) {
        file.cancelWriting();
        return writeInPlace(bytes);
    }
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        return false;
    knownStamp = stampOf(filePath);
    return true;
}

QString TextFile::oldContentCopyPath(const QString &path)
{
    const QFileInfo target(QFileInfo(path).canonicalFilePath());
    if (target.fileName().isEmpty())
        return QString();
    return target.absolutePath() + QStringLiteral("/.") + target.fileName()
        + QStringLiteral(".quelltor-old");
}

QString TextFile::interruptedSaveCopy(const QString &path)
{
    const QString copy = oldContentCopyPath(path);
    struct stat status;
    if (copy.isEmpty() || ::lstat(QFile::encodeName(copy).constData(), &status) != 0
        || !S_ISREG(status.st_mode))
        return QString();
    return copy;
}

bool TextFile::replacingLoses(const struct stat &status) const
{
    // A new file would be one name of its own, belong to the saver and get the
    // group a file made in that folder gets.
    if (status.st_nlink > 1 || status.st_uid != ::geteuid())
        return true;
    const QString target = QFileInfo(filePath).canonicalFilePath();
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    struct stat folderStatus;
    if (::stat(folder.constData(), &folderStatus) != 0 || ::access(folder.constData(), W_OK) != 0)
        return true;
    const gid_t newGroup = (folderStatus.st_mode & S_ISGID) ? folderStatus.st_gid : ::getegid();
    if (status.st_gid != newGroup)
        return true;
    // Extended attributes (access lists among them) stay with the old file.
    const ssize_t attributes = ::listxattr(QFile::encodeName(target).constData(), nullptr, 0);
    return attributes != 0 && !(attributes < 0 && errno == ENOTSUP);
}

bool TextFile::writeInPlace(const QByteArray &bytes)
{
    const QByteArray nativePath = QFile::encodeName(filePath);
    const int fd = ::open(nativePath.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status;
    QByteArray old;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || !readAll(fd, old)) {
        ::close(fd);
        return false;
    }

    // Before the first byte is overwritten, the old content stands beside the file
    // under a name of its own, on the disk: a crash at any later moment leaves
    // either the whole file or that copy. A copy already there is what an earlier,
    // interrupted save left; it is never written over.
    const QString copy = oldContentCopyPath(filePath);
    if (copy.isEmpty() || !createSyncedFile(copy, old)) {
        ::close(fd);
        keptCopy = interruptedSaveCopy(filePath);
        return false;
    }

    struct stat written;
    bool saved = writeAll(fd, bytes) && ::ftruncate(fd, off_t(bytes.size())) == 0
        && keepsMode(fd, status.st_mode) && ::fsync(fd) == 0 && ::fstat(fd, &written) == 0;
    saved = ::close(fd) == 0 && saved;
    if (saved) {
        knownStamp = stampFrom(written);
        removeSynced(copy);
        return true;
    }

    const int restoreFd = ::open(nativePath.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat afterRestore;
    restored = restoreFd >= 0 && writeAll(restoreFd, old)
        && ::ftruncate(restoreFd, off_t(old.size())) == 0 && keepsMode(restoreFd, status.st_mode)
        && ::fsync(restoreFd) == 0 && ::fstat(restoreFd, &afterRestore) == 0;
    if (restoreFd >= 0)
        restored = ::close(restoreFd) == 0 && restored;
    if (restored) {
        knownStamp = stampFrom(afterRestore);
        removeSynced(copy);
    } else {
        keptCopy = copy;
    }
    return false;
}

bool TextFile::isSameFile(const QString &path) const
{
    if (path == filePath)
        return true;
    const Stamp other = stampOf(path);
    return knownStamp.exists && other.exists && other.device == knownStamp.device
        && other.inode == knownStamp.inode;
}

TextFile::Stamp TextFile::stampOf(const QString &path)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return Stamp();
    return stampFrom(status);
}
