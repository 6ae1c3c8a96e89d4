#include "search/documentsearch.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cstring>
#include <optional>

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

// Where in text inserted through a cursor the last block it starts begins, -1 where it
// starts none. Its line feeds and paragraph separators start blocks, each one character of
// the document as of the text; other characters that start blocks or frames leave no answer.
std::optional<qsizetype> lastBlockBreakOf(const QString &insertion)
{
    QTextDocument scratch;
    QTextCursor(&scratch).insertText(insertion);
    QString expected = insertion;
    expected.replace(QLatin1Char('\n'), QChar::ParagraphSeparator);
    if (scratch.toRawText() != expected)
        return std::nullopt;
    return expected.lastIndexOf(QChar::ParagraphSeparator);
}

// The longest text between two matches that one edit of both takes in: each character of
// it is written anew, which for text this short costs less than an edit of its own.
constexpr qsizetype maxStretchGap = 256;

// Whether text between two matches of a block comes out of a cursor's insertion as it went
// in. Characters that a cursor turns into line breaks or frames, and other control
// characters, are left to the edits of the matches alone, which never write them.
bool insertsAsItIs(QStringView text)
{
    return std::none_of(text.cbegin(), text.cend(), [](QChar c) {
        const char16_t code = c.unicode();
        return (code < 0x20 && code != u'\t') || code == 0x7f || code == QChar::LineSeparator
            || code == QChar::ParagraphSeparator || (code >= 0xfdd0 && code <= 0xfdef)
            || code >= 0xfff0;
    });
}

// One block of a copy of the text while its matches are replaced one after the other, as
// a search sees it: the end of the part already edited, as many characters of it as a
// search can look back, followed by the part not yet edited. The kept characters are
// written over the copy just before that part, where the text is no longer needed, so a
// replacement costs the length of what it changes and never moves the rest of the block.
class EditedBlock
{
public:
    EditedBlock(QString &copy, qsizetype begin, qsizetype end, qsizetype lookBehind)
        : buffer(copy.data())
        , rest(begin)
        , end(end)
        , lookBehind(lookBehind)
    { }

    QStringView view() const { return QStringView(buffer + rest - kept, buffer + end); }

    // Where in view() the part not yet edited begins.
    int keptLength() const { return int(kept); }

    // The position in the edited block of a position in view().
    int editedPosition(int at) const { return int(at - kept + edited); }

    // Replaces [at, at + length) of view(), which lies in the part not yet edited, and
    // returns the position in view() right behind the inserted text.
    int replace(int at, int length, QStringView inserted)
    {
        const qsizetype between = at - kept;
        const qsizetype newEdited = edited + between + inserted.size();
        const qsizetype newRest = rest + between + length;
        const qsizetype newKept = qMin(newEdited, lookBehind);
        // The kept characters come from the end of what was kept, the unedited text up
        // to the match and the inserted text.
        const qsizetype fromInserted = qMin(newKept, inserted.size());
        const qsizetype fromBefore = newKept - fromInserted;
        const QChar *before = buffer + rest + between - fromBefore;
        if (newRest >= newKept) {
            moveCharacters(buffer + newRest - newKept, before, fromBefore);
            rest = newRest;
        } else {
            // The edited part grew beyond the room before the rest: the rest moves once
            // into a buffer with room for as much again.
            const qsizetype room = newKept + lookBehind;
            QString grown(room + (end - newRest), Qt::Uninitialized);
            QChar *target = grown.data();
            moveCharacters(target + room - newKept, before, fromBefore);
            moveCharacters(target + room, buffer + newRest, end - newRest);
            end = room + (end - newRest);
            rest = room;
            storage = std::move(grown);
            buffer = storage.data();
        }
        moveCharacters(buffer + rest - fromInserted,
                       inserted.data() + inserted.size() - fromInserted, fromInserted);
        edited = newEdited;
        kept = newKept;
        return int(kept);
    }

    // Lets the last `length` characters of the edited part, a replacement's text behind its
    // last line break, begin a block of their own: a search looks back no further than them.
    // Returns the position in view() behind them.
    int beginBlock(qsizetype length)
    {
        edited = length;
        kept = qMin(kept, length);
        return int(kept);
    }

private:
    // The source and the target may overlap; an empty text may have no characters at all.
    static void moveCharacters(QChar *to, const QChar *from, qsizetype count)
    {
        if (count > 0)
            std::memmove(to, from, size_t(count) * sizeof(QChar));
    }

    QChar *buffer;
    QString storage; // the block once it no longer fits where the copy had it
    qsizetype rest; // where the part not yet edited begins
    qsizetype end;
    qsizetype lookBehind;
    qsizetype edited = 0; // characters of the edited part
    qsizetype kept = 0; // of them, right before `rest`
};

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

bool DocumentSearch::operator==(const DocumentSearch &other) const
{
    return needle == other.needle && sensitivity == other.sensitivity
        && wholeWord == other.wholeWord && regex == other.regex;
}

// The first match in one block's text at or after `offset`. A match that is not a whole
// word when one is asked for is given up, and the search goes on one position behind its
// end, as QTextDocument::find does: a match that starts right at that end is not seen.
// The engine checks its subject for valid UTF-16 on every call unless told that it is, and
// on a long block that check costs more than the search: `validText` says it was checked.
int DocumentSearch::matchIn(QStringView text, int offset, int *length, bool validText) const
{
    const QRegularExpression::MatchOptions options = validText
        ? QRegularExpression::DontCheckSubjectStringMatchOption
        : QRegularExpression::NoMatchOption;
    while (offset >= 0 && offset <= text.size()) {
        qsizetype found;
        int size;
        if (regex) {
            // The engine refuses to start inside a surrogate pair when it checks the text,
            // and must not be asked to when it does not.
            if (validText && offset > 0 && offset < text.size() && text.at(offset).isLowSurrogate())
                return -1;
            const QRegularExpressionMatch match
                = expression.match(text, offset, QRegularExpression::NormalMatch, options);
            found = match.hasMatch() ? match.capturedStart() : -1;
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

QList<DocumentSearch::Match> DocumentSearch::findAll(const QTextDocument *document,
                                                     QDeadlineTimer deadline, bool *complete) const
{
    if (complete)
        *complete = true;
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
        for (int start; (start = matchIn(text, offset, &length, false)) >= 0;
             offset = start + length)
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
        const bool valid = block.isValidUtf16();
        int offset = 0;
        int length = 0;
        for (int start; (start = matchIn(block, offset, &length, valid)) >= 0;) {
            matches.append({blockStart + start, length});
            if (deadline.hasExpired()) {
                if (complete)
                    *complete = false;
                return matches;
            }
            offset = start + length;
            if (length == 0) {
                if (start >= block.size())
                    break;
                offset += characterWidthAt(block, start);
            }
        }
        if (blockEnd == text.size())
            break;
        if (deadline.hasExpired()) {
            if (complete)
                *complete = false;
            return matches;
        }
        blockStart = int(blockEnd) + 1;
    }
    return matches;
}

int DocumentSearch::replace(QTextDocument *document, const QString &replacement, int start, int end,
                            const QList<int> &keptPositions) const
{
    if (!canMatch())
        return 0;
    QTextCursor editBlock(document);
    editBlock.beginEditBlock();
    const std::optional<qsizetype> lastBreak = lastBlockBreakOf(replacement);
    const int count = lastBreak
        ? replaceBlockwise(document, replacement, *lastBreak, start, end, keptPositions)
        : replaceByFind(document, replacement, start, end);
    editBlock.endEditBlock();
    return count;
}

// Walks the blocks once, reading each from one copy of the text taken at the start. The
// next search starts behind each replacement and sees the text before it as the document
// then holds it. Matches close to each other in one block are replaced by one edit of the
// stretch from the first to the last: an edit of the document costs about as much as
// writing a few hundred characters, whatever it changes, so a line of thousands of matches
// takes a few edits instead of thousands.
int DocumentSearch::replaceBlockwise(QTextDocument *document, const QString &replacement,
                                     qsizetype lastBreak, int start, int end,
                                     const QList<int> &keptPositions) const
{
    QString original = document->toRawText();
    // The text between the matches of a stretch is written back as the document holds it.
    // The copy is written over only where it has been searched, so its text not yet
    // searched serves, unless no-break spaces in it were made plain ones for the search.
    const QString withNoBreakSpaces = original.contains(QChar::Nbsp) ? original : QString();
    original.replace(QChar::Nbsp, QLatin1Char(' '));
    const QString &unchanged = withNoBreakSpaces.isNull() ? original : withNoBreakSpaces;
    QString inserted = replacement;
    inserted.replace(QChar::Nbsp, QLatin1Char(' '));
    // A match of an expression in valid text takes whole characters (but for \C, which
    // takes one code unit), so valid text with valid replacements stays valid.
    const bool staysValid = inserted.isValidUtf16() && !needle.contains(QLatin1String("\\C"));
    // Without a look-behind a search looks back one character at most (a word boundary,
    // the whole-word rule); a look-behind can look back further.
    const bool looksFarBack = regex
        && (needle.contains(QLatin1String("(?<=")) || needle.contains(QLatin1String("(?<!"))
            || needle.contains(QLatin1String("(*")));
    const qsizetype lookBehind = looksFarBack ? original.size() + inserted.size() : 2;

    QTextCursor cursor(document);
    int count = 0;
    int delta = 0;
    // The stretch of the block not yet edited in the document: from the start of its first
    // match to the end of its last, in the copy, where it begins in the document, and what
    // it becomes.
    struct Stretch
    {
        qsizetype from = -1;
        qsizetype to = -1;
        int position = 0;
        QString text;
    } stretch;
    const auto editStretch = [&] {
        if (stretch.from < 0)
            return;
        cursor.setPosition(stretch.position);
        cursor.setPosition(stretch.position + int(stretch.to - stretch.from),
                           QTextCursor::KeepAnchor);
        cursor.insertText(stretch.text);
        stretch = Stretch();
    };
    // A cursor between two matches of one stretch would be pushed behind the stretch,
    // where an edit per match moves it only by what changed before it. Where in the copy
    // each kept cursor stands: one that a replacement pushed behind it stands at the end of
    // the match, where a match that starts right there pushes it on once more.
    QList<qsizetype> kept(keptPositions.cbegin(), keptPositions.cend());
    const auto keepsApart = [&kept](qsizetype from, qsizetype to) {
        return std::any_of(kept.cbegin(), kept.cend(), [from, to](qsizetype position) {
            return position >= from && position <= to;
        });
    };

    // The blocks are found in the copy, and a block begins in the document where it began in
    // the copy, moved by the length changes before it. A replacement with line breaks starts
    // new blocks within one of the copy: the search goes on in the last of them, which begins
    // behind the replacement's last break, as a search of the document would.
    qsizetype blockStart
        = start > 0 ? original.lastIndexOf(QChar::ParagraphSeparator, start - 1) + 1 : 0;
    int offset = start - int(blockStart);
    for (;;) {
        qsizetype blockEnd = original.indexOf(QChar::ParagraphSeparator, blockStart);
        if (blockEnd < 0)
            blockEnd = original.size();
        const int firstPosition = int(blockStart) + delta;
        int blockPosition = firstPosition;
        EditedBlock text(original, blockStart, blockEnd, lookBehind);
        bool valid = regex && staysValid && text.view().isValidUtf16();
        // Whether the block's text is all in one format, so that one insertion, which takes
        // the format where it starts, gives each character the format it had; asked once a
        // stretch would take in a second match, before any edit of the block.
        std::optional<bool> oneFormat;
        // Where in the copy the text not yet edited begins.
        qsizetype unedited = blockStart;
        int length = 0;
        for (int found; (found = matchIn(text.view(), offset, &length, valid)) >= 0;) {
            const int inBlock = text.editedPosition(found);
            const int position = blockPosition + inBlock;
            if (end >= 0) {
                const int bound = end + delta;
                // A selection that ends at the start of a line does not take in that
                // line, as when whole lines are selected: a "^" there lies outside it.
                if (position + length > bound
                    || (length == 0 && position == bound && inBlock == 0)) {
                    editStretch();
                    return count;
                }
            }
            const qsizetype from = unedited + (found - text.keptLength());
            const qsizetype to = from + length;
            if (stretch.from >= 0) {
                const QStringView between
                    = QStringView(unchanged).mid(stretch.to, from - stretch.to);
                if (!oneFormat)
                    oneFormat = document->findBlock(firstPosition).textFormats().size() <= 1;
                if (!*oneFormat || between.size() > maxStretchGap || !insertsAsItIs(between)
                    || keepsApart(stretch.from, to))
                    editStretch();
                else
                    stretch.text += between;
            }
            if (stretch.from < 0) {
                stretch.from = from;
                stretch.position = position;
            }
            stretch.text += replacement;
            stretch.to = to;
            for (qsizetype &at : kept) {
                if (at >= from && at <= to)
                    at = to;
            }
            unedited = to;
            ++count;
            delta += int(replacement.size()) - length;

            offset = text.replace(found, length, inserted);
            if (lastBreak >= 0) {
                offset = text.beginBlock(inserted.size() - lastBreak - 1);
                blockPosition = position + int(lastBreak) + 1;
            }
            if (length == 0) {
                if (offset >= text.view().size())
                    break;
                offset += characterWidthAt(text.view(), offset);
            }
        }
        editStretch();
        if (blockEnd == original.size())
            break;
        blockStart = blockEnd + 1;
        offset = 0;
    }
    return count;
}

// The loop of QTextDocument::find calls, for a replacement that starts blocks or frames in
// ways of its own, such as a carriage return: the blocks after it are then found where the
// document has them.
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
        // The document may grow by less than the replacement's length: a carriage return and
        // a line feed make one line break.
        const int before = document->characterCount();
        match.insertText(replacement);
        delta += document->characterCount() - before;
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
