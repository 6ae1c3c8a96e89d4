#include "editor/textfile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <fcntl.h>
#include <sys/stat.h>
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

    // Read in binary and turn only CR LF into LF: text mode would drop every
    // carriage return, joining lines that are separated by a lone CR.
    bytes.replace("\r\n", "\n");
    // Stateless, so that a sequence cut off at the end of the file counts as an
    // error instead of being kept back, unseen, for more input.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    text = decoder.decode(bytes);
    readEncoding = decoder.hasError() ? Encoding::InvalidUtf8 : Encoding::Utf8;
    return true;
}

bool TextFile::write(const QString &text)
{
    QStringEncoder encoder(QStringConverter::Utf8);
    const QByteArray bytes = encoder.encode(text);

    // The text goes to a temporary file that replaces the old one only when all of
    // it was written, so a failed save leaves the file as it was. QSaveFile keeps
    // the permissions and writes through a symbolic link to its target.
    QSaveFile file(filePath);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        return false;
    knownStamp = stampOf(filePath);
    return true;
}

TextFile::Stamp TextFile::stampOf(const QString &path)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return Stamp();
    return stampFrom(status);
}
