#pragma once

#include "editor/textfile.h"

#include <QString>

// What one document may write, and where: the file its text was last read from or
// written to, the file it must never be written over when its bytes could not be
// kept, and whether another program changed the file since. It shows nothing; the
// editor asks it and tells the user what it answered.
class DocumentFile
{
public:
    // How a file was opened; every answer but Editable keeps the text read-only, and
    // the last two give no text at all.
    enum class Opened {
        Editable,
        InvalidUtf8,
        Utf16,
        Utf32,
        // Valid UTF-8 holding U+2029, U+FDD0 or U+FDD1, which the document can only
        // keep as line breaks.
        LineBreakCharacters,
        Unreadable,
        TooLarge,
    };

    struct SaveResult
    {
        bool saved = false;
        // Where the old content was kept when it could not be put back; empty otherwise.
        QString keptCopy;
    };

    // Reads `path` into `text`; anything but Editable leaves the file never to be
    // written over.
    Opened open(const QString &path, QString &text);

    // Whether writing to `path` would write over the file the text came from when its
    // bytes could not be kept (also under another name of that file).
    bool isLossyOrigin(const QString &path) const;
    // Whether `path` is the file last read or written and another program has changed
    // it since; a file that is gone counts as unchanged.
    bool changedElsewhere(const QString &path) const;

    // Whether `file` is the file last read or written, whatever its name.
    bool holds(const TextFile::Stamp &file) const;

    // Writes `text` (lines separated by LF) to `path`; from then on that is the file
    // the text stands for.
    SaveResult save(const QString &path, const QString &text);

private:
    TextFile diskFile;
    TextFile lossyOrigin;
};
