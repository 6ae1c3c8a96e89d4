#pragma once

#include <QString>

struct stat;

// The file behind one document, as the editor reads and writes it: only regular files
// are read, the bytes are decoded to text, and a save never leaves the file half
// written.
class TextFile
{
public:
    // What stands on disk under a path; a program that writes or replaces the file
    // changes at least one of these.
    struct Stamp
    {
        bool exists = false;
        qint64 size = 0;
        qint64 modifiedSeconds = 0;
        qint64 modifiedNanoseconds = 0;
        quint64 device = 0;
        quint64 inode = 0;
        bool operator==(const Stamp &other) const;
        bool operator!=(const Stamp &other) const { return !(*this == other); }
    };

    // Utf16 and Utf32 stand for files that start with their byte order mark.
    enum class Encoding { Utf8, InvalidUtf8, Utf16, Utf32 };

    // Above this size a file is not read: the document and the memory it takes
    // (several times the file's size) would be more than a desktop offers.
    static constexpr qint64 maxFileSize = 256 * 1024 * 1024;

    explicit TextFile(const QString &path = QString());

    const QString &path() const { return filePath; }

    // Reads the whole file into `text`, CR LF and a lone CR turned into LF; false when it is no
    // regular file, cannot be read or is larger than maxFileSize.
    bool read(QString &text);
    // Whether the last read refused the file for its size.
    bool tooLarge() const { return refusedForSize; }
    // How the last read decoded the bytes.
    Encoding encoding() const { return readEncoding; }

    // Writes `text`, whose lines are separated by LF, as UTF-8. The new content
    // replaces the file atomically where that keeps everything the file has;
    // otherwise it is written into the file, and a failure restores the old content.
    bool write(const QString &text);
    // Where the old content was kept after a failed write into the file that could
    // not restore it, or where an earlier, interrupted save left it; empty otherwise.
    const QString &keptCopyPath() const { return keptCopy; }
    // Whether the last write failed after it had begun to write into the file, and put
    // the old content back; the stamp is then that of the restored file.
    bool restoredOldContent() const { return restored; }

    // Where a write into the file keeps the old content until the new one is on the
    // disk: beside the file (the target of a symbolic link), hidden, named after it.
    static QString oldContentCopyPath(const QString &path);
    // That copy when a save that was cut off (a crash, a kill) left it; empty otherwise.
    static QString interruptedSaveCopy(const QString &path);

    // The file as it was last read or written.
    const Stamp &stamp() const { return knownStamp; }
    static Stamp stampOf(const QString &path);
    // Whether `path` names this file: the same path, or another name (a link) of the
    // file that was read or written last.
    bool isSameFile(const QString &path) const;

private:
    // Whether a new file in its place would lose the owner, the group, another
    // name (a hard link) or extended attributes of the existing one.
    bool replacingLoses(const struct stat &status) const;
    bool writeInPlace(const QByteArray &bytes);

    QString filePath;
    QString keptCopy;
    bool restored = false;
    bool refusedForSize = false;
    Encoding readEncoding = Encoding::Utf8;
    Stamp knownStamp;
};
