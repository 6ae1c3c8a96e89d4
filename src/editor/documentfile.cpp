#include "editor/documentfile.h"

#include "core/linebreak.h"

namespace {

// QTextDocument turns these into block breaks when the text is set, and a save
// writes every break as LF.
bool holdsLineBreakCharacters(const QString &text)
{
    for (const QChar ch : text) {
        if (LineBreak::isDocumentOnlyBreak(ch.unicode()))
            return true;
    }
    return false;
}

} // namespace

DocumentFile::Opened DocumentFile::open(const QString &path, QString &text)
{
    TextFile file(path);
    if (!file.read(text))
        return file.tooLarge() ? Opened::TooLarge : Opened::Unreadable;
    diskFile = file;

    // Decoding turned invalid bytes into U+FFFD, a save writes UTF-8 only, and the
    // document keeps some characters only as line breaks: saving the text over the
    // file would change its bytes, so the file can only be saved as a copy.
    Opened opened = Opened::Editable;
    switch (file.encoding()) {
    case TextFile::Encoding::Utf8:
        if (holdsLineBreakCharacters(text))
            opened = Opened::LineBreakCharacters;
        break;
    case TextFile::Encoding::InvalidUtf8:
        opened = Opened::InvalidUtf8;
        break;
    case TextFile::Encoding::Utf16:
        opened = Opened::Utf16;
        break;
    case TextFile::Encoding::Utf32:
        opened = Opened::Utf32;
        break;
    }
    lossyOrigin = opened == Opened::Editable ? TextFile() : file;
    return opened;
}

bool DocumentFile::isLossyOrigin(const QString &path) const
{
    // Also under another name of the file: a link leads to the same bytes.
    return !lossyOrigin.path().isEmpty() && lossyOrigin.isSameFile(path);
}

bool DocumentFile::changedElsewhere(const QString &path) const
{
    // Only the file the text was read from or last saved to is known, under any of
    // its names.
    if (!diskFile.isSameFile(path))
        return false;
    const TextFile::Stamp now = TextFile::stampOf(path);
    return now.exists && now != diskFile.stamp();
}

bool DocumentFile::holds(const TextFile::Stamp &file) const
{
    const TextFile::Stamp &known = diskFile.stamp();
    return known.exists && file.exists && known.device == file.device && known.inode == file.inode;
}

DocumentFile::SaveResult DocumentFile::save(const QString &path, const QString &text)
{
    TextFile file(path);
    SaveResult result;
    result.saved = file.write(text);
    result.keptCopy = file.keptCopyPath();
    // After a failed write that put the old content back, the file is as it was read,
    // but with a new time: only this program touched it.
    if (result.saved || (file.restoredOldContent() && diskFile.isSameFile(path)))
        diskFile = file;
    return result;
}
