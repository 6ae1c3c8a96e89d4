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

// After CR LF has become LF, every CR left is a line break of its own. The document
// would take the CR of a CR CR LF together with the LF that the replacement left behind
// it, losing a line (and the search's line numbers would no longer meet the editor's).
void breakAtEveryCarriageReturn(QString &text)
{
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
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
