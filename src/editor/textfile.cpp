#include "editor/textfile.h"

#include "editor/filewriting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryFile>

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
    if (!openRegularFile(filePath, file, opened))
        return false;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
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
    // it was written, so a failed save leaves the file as it was. QSaveFile keeps
    // the permissions and writes through a symbolic link to its target.
    QSaveFile file(filePath);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return exists && writeInPlace(bytes);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        return false;
    knownStamp = stampOf(filePath);
    return true;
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

    // The old content is secured on disk before the first byte is overwritten, so
    // that neither a failed write nor a crash in the middle can lose it.
    const QFileInfo target(QFileInfo(filePath).canonicalFilePath());
    const QString pattern = QLatin1Char('.') + target.fileName() + QStringLiteral(".XXXXXX~");
    QTemporaryFile copy(target.absolutePath() + QLatin1Char('/') + pattern);
    if (!copy.open()) {
        copy.setFileTemplate(QDir::tempPath() + QLatin1Char('/') + pattern);
        if (!copy.open()) {
            ::close(fd);
            return false;
        }
    }
    if (!writeAll(copy.handle(), old) || ::fsync(copy.handle()) != 0) {
        ::close(fd);
        return false;
    }

    struct stat written;
    bool saved = writeAll(fd, bytes) && ::ftruncate(fd, off_t(bytes.size())) == 0
        && ::fsync(fd) == 0 && ::fstat(fd, &written) == 0;
    saved = ::close(fd) == 0 && saved;
    if (saved) {
        knownStamp = stampFrom(written);
        return true;
    }

    const int restoreFd = ::open(nativePath.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    bool restored = restoreFd >= 0 && writeAll(restoreFd, old)
        && ::ftruncate(restoreFd, off_t(old.size())) == 0 && ::fsync(restoreFd) == 0;
    if (restoreFd >= 0)
        restored = ::close(restoreFd) == 0 && restored;
    if (!restored) {
        copy.setAutoRemove(false);
        keptCopy = copy.fileName();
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
