#include "search/documentsearch.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// The text that QTextDocument::find searches: the blocks joined by U+2029, with every
// no-break space read as a plain one.
QString searchableText(const QTextDocument *document)
{
    QString text = document->toRawText();
    text.replace(QChar::Nbsp, QLatin1Char(' '));
    return text;
}

// How far a zero-length match at `offset` is stepped over: one character, both halves
// of a surrogate pair together.
int characterWidthAt(QStringView text, int offset)
{
    const bool pair = offset + 1 < text.size() && text.at(offset).isHighSurrogate()
        && text.at(offset + 1).isLowSurrogate();
    return pair ? 2 : 1;
}

// Whether text inserted through a cursor lands in the block it is inserted into as it
// is: characters that start a new block would change the blocks the search walks.
bool staysInItsBlock(const QString &insertion)
{
    QTextDocument scratch;
    QTextCursor(&scratch).insertText(insertion);
    return scratch.blockCount() == 1 && scratch.firstBlock().text() == insertion;
}

} // namespace

DocumentSearch::DocumentSearch(const QString &text, bool caseSensitive, bool wholeWord, bool regex)
    : needle(text)
    , sensitivity(caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive)
    , wholeWord(wholeWord)
    , regex(regex)
{
    if (regex) {
        expression.setPattern(text);
        if (!caseSensitive)
            expression.setPatternOptions(QRegularExpression::CaseInsensitiveOption);
    }
}

bool DocumentSearch::canMatch() const
{
    if (needle.isEmpty())
        return false;
    if (regex)
        return expression.isValid();
    // A block's text never holds a paragraph separator.
    return !needle.contains(QChar::ParagraphSeparator);
}

// The first match in one block's text at or after `offset`. A match that is not a whole
// word when one is asked for is given up, and the search goes on one position behind its
// end, as QTextDocument::find does: a match that starts right at that end is not seen.
int DocumentSearch::matchIn(QStringView text, int offset, int *length) const
{
    while (offset >= 0 && offset <= text.size()) {
        qsizetype found;
        int size;
        if (regex) {
            QRegularExpressionMatch match;
            found = text.indexOf(expression, offset, &match);
            size = int(match.capturedLength());
        } else {
            found = text.indexOf(needle, offset, sensitivity);
            size = int(needle.size());
        }
        if (found < 0)
            return -1;
        const int start = int(found);
        if (wholeWord) {
            const int end = start + size;
            if ((start > 0 && text.at(start - 1).isLetterOrNumber())
                || (end < text.size() && text.at(end).isLetterOrNumber())) {
                offset = end + 1;
                continue;
            }
        }
        *length = size;
        return start;
    }
    return -1;
}

QList<DocumentSearch::Match> DocumentSearch::findAll(const QTextDocument *document) const
{
    QList<Match> matches;
    if (!canMatch())
        return matches;
    const QString text = searchableText(document);

    if (!regex) {
        // A literal match is never empty and never contains a paragraph separator,
        // and a separator is no letter: searching the joined blocks at once finds what
        // a search block by block finds.
        int offset = 0;
        int length = 0;
        for (int start; (start = matchIn(text, offset, &length)) >= 0; offset = start + length)
            matches.append({start, length});
        return matches;
    }

    // An expression sees one block at a time: its anchors and look-arounds end there.
    int blockStart = 0;
    for (;;) {
        qsizetype blockEnd = text.indexOf(QChar::ParagraphSeparator, blockStart);
        if (blockEnd < 0)
            blockEnd = text.size();
        const QStringView block = QStringView(text).mid(blockStart, blockEnd - blockStart);
        int offset = 0;
        int length = 0;
        for (int start; (start = matchIn(block, offset, &length)) >= 0;) {
            matches.append({blockStart + start, length});
            offset = start + length;
            if (length == 0) {
                if (start >= block.size())
                    break;
                offset += characterWidthAt(block, start);
            }
        }
        if (blockEnd == text.size())
            break;
        blockStart = int(blockEnd) + 1;
    }
    return matches;
}

int DocumentSearch::replace(QTextDocument *document, const QString &replacement, int start,
                            int end) const
{
    if (!canMatch())
        return 0;
    QTextCursor editBlock(document);
    editBlock.beginEditBlock();
    const int count = staysInItsBlock(replacement)
        ? replaceBlockwise(document, replacement, start, end)
        : replaceByFind(document, replacement, start, end);
    editBlock.endEditBlock();
    return count;
}

// Walks the blocks once, reading each from one copy of the text taken at the start and,
// once a replacement changed the block, from a copy of the block that follows the edits.
// The next search starts behind each replacement and sees the text before it as the
// document then holds it.
int DocumentSearch::replaceBlockwise(QTextDocument *document, const QString &replacement, int start,
                                     int end) const
{
    const QString original = searchableText(document);
    QString inserted = replacement;
    inserted.replace(QChar::Nbsp, QLatin1Char(' '));

    QTextCursor cursor(document);
    int count = 0;
    int delta = 0;
    QTextBlock block = document->findBlock(start);
    int offset = start - block.position();
    while (block.isValid()) {
        const int blockPosition = block.position();
        QStringView text = QStringView(original).mid(blockPosition - delta, block.length() - 1);
        QString edited;
        int length = 0;
        for (int found; (found = matchIn(text, offset, &length)) >= 0;) {
            const int position = blockPosition + found;
            if (end >= 0) {
                const int bound = end + delta;
                if (position + length > bound)
                    return count;
                // A selection that ends at the start of a line does not take in that
                // line, as when whole lines are selected: a "^" there lies outside it.
                if (length == 0 && position == bound && found == 0)
                    return count;
            }
            cursor.setPosition(position);
            cursor.setPosition(position + length, QTextCursor::KeepAnchor);
            cursor.insertText(replacement);
            ++count;
            delta += int(replacement.size()) - length;

            if (edited.isNull())
                edited = text.toString();
            edited.replace(found, length, inserted);
            text = edited;
            offset = found + int(inserted.size());
            if (length == 0) {
                if (offset >= text.size())
                    break;
                offset += characterWidthAt(text, offset);
            }
        }
        block = document->findBlock(blockPosition + int(text.size()) + 1);
        offset = 0;
    }
    return count;
}

// The loop of QTextDocument::find calls, for a replacement that adds blocks: the blocks
// after it are then found where the document has them.
int DocumentSearch::replaceByFind(QTextDocument *document, const QString &replacement, int start,
                                  int end) const
{
    QTextDocument::FindFlags flags;
    if (sensitivity == Qt::CaseSensitive)
        flags |= QTextDocument::FindCaseSensitively;
    if (wholeWord)
        flags |= QTextDocument::FindWholeWords;

    QTextCursor from(document);
    from.setPosition(start);
    int count = 0;
    int delta = 0;
    for (;;) {
        QTextCursor match
            = regex ? document->find(expression, from, flags) : document->find(needle, from, flags);
        if (match.isNull())
            break;
        const int length = match.selectionEnd() - match.selectionStart();
        if (end >= 0) {
            const int bound = end + delta;
            if (match.selectionEnd() > bound)
                break;
            if (length == 0 && match.position() == bound
                && document->findBlock(bound).position() == bound)
                break;
        }
        delta += int(replacement.size()) - length;
        match.insertText(replacement);
        ++count;
        from = match;
        if (length == 0) {
            const int position = from.position();
            if (position >= document->characterCount() - 1)
                break;
            const bool pair = document->characterAt(position).isHighSurrogate()
                && document->characterAt(position + 1).isLowSurrogate();
            from.setPosition(position + (pair ? 2 : 1));
        }
    }
    return count;
}
