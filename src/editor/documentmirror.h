#pragma once

#include <QString>
#include <QStringView>

#include <vector>

class QTextDocument;

// The text of a document as it was when last read whole, plus the changes made
// since, so that its current text can be had without reading the document again
// (reading a document walks all its pieces, and only its own thread may do it).
// Texts are raw: lines end in U+2029, as QTextDocument::toRawText() gives them.
//
// Where a change cannot be followed for sure, the mirror gives up until it is
// reset with a fresh reading; it never guesses.
class DocumentMirror
{
public:
    void reset(const QString &text);
    void invalidate();
    bool isValid() const { return length >= 0; }
    // The length of the current text, to be checked against the document's
    // before the text is used.
    qsizetype size() const { return length; }

    // `removed` characters at `position` were replaced by `added`, leaving the
    // text `newLength` characters long.
    void change(int position, int removed, QStringView added, qsizetype newLength);

    // Follows a change as QTextDocument::contentsChange() reports it, reading the
    // added characters from `document`, which already holds them.
    void follow(const QTextDocument &document, int position, int removed, int added);

    // The current text; empty when the mirror is not valid. Needs no document,
    // so a copy of the mirror can give it on any thread.
    QString text() const;

    // More changes than this, or a larger one, are not worth keeping apart: the
    // next reading of the whole document costs less than following them.
    static constexpr int maxEdits = 64;
    static constexpr int maxAddedLength = 64 * 1024;
    // A longer text is not mirrored: the mirror would double the memory it takes,
    // and in a document that long every key would pay a lookup of about half a
    // microsecond, to save a reading at the close of a few milliseconds.
    static constexpr qsizetype maxLength = 1024 * 1024;

private:
    struct Edit
    {
        int position = 0;
        int removed = 0;
        QString added;
    };

    QString base;
    std::vector<Edit> edits;
    qsizetype length = -1;
};
