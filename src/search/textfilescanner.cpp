#include "search/textfilescanner.h"

#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr std::size_t initialBufferSize = 256 * 1024;

// QTextStream fills its buffer from the device in blocks of this many raw bytes.
constexpr qint64 textStreamBlockSize = 16384;

// No byte above 127 and no carriage return: such a line decodes byte for byte.
bool isPlainAscii(const char *begin, const char *end)
{
    // Accumulating instead of returning early lets the compiler vectorise the loop.
    unsigned char high = 0;
    bool carriageReturn = false;
    for (const char *p = begin; p < end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        high |= c;
        carriageReturn |= c == '\r';
    }
    return high < 0x80 && !carriageReturn;
}

const char *nextNonAscii(const char *from, const char *end)
{
    constexpr std::uint64_t highBits = 0x8080808080808080ULL;
    const char *p = from;
    while (end - p >= 32) {
        std::uint64_t words[4];
        std::memcpy(words, p, sizeof words);
        if ((words[0] | words[1] | words[2] | words[3]) & highBits)
            break;
        p += 32;
    }
    while (p < end && static_cast<unsigned char>(*p) < 0x80)
        ++p;
    return p;
}

// A carriage return right before a line feed cannot hide a term; any other one can, because
// the text stream drops it from the decoded line.
const char *nextInnerCarriageReturn(const char *from, const char *end)
{
    const char *p = from;
    while (p < end) {
        const auto *found = static_cast<const char *>(std::memchr(p, '\r', end - p));
        if (!found)
            return end;
        if (found + 1 == end || found[1] != '\n')
            return found;
        p = found + 2;
    }
    return end;
}

// The helpers below work on eight bytes at a time; the byte loops they replace are not
// vectorised by the compiler at the optimisation level the project builds with.
constexpr std::uint64_t everyByte(unsigned char value)
{
    return 0x0101010101010101ULL * value;
}

std::uint64_t loadWord(const char *p)
{
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// The high bit of each byte of the result is set where word holds value, exactly (no borrow
// runs from one byte into the next).
std::uint64_t bytesEqualTo(std::uint64_t word, unsigned char value)
{
    const std::uint64_t x = word ^ everyByte(value);
    const std::uint64_t low7 = everyByte(0x7F);
    return ~(((x & low7) + low7) | x | low7);
}

int countLineFeeds(const char *begin, const char *end)
{
    int count = 0;
    const char *p = begin;
    // Summing the flag bits through a multiplication needs no popcount instruction.
    for (; end - p >= 8; p += 8)
        count += int(((bytesEqualTo(loadWord(p), '\n') >> 7) * everyByte(1)) >> 56);
    for (; p < end; ++p)
        count += *p == '\n';
    return count;
}

// Lower-cases the ASCII letters only; other bytes are copied unchanged. Returns whether there
// was any non-ASCII byte, which saves looking for one in the many chunks without.
bool foldAsciiCase(const char *begin, const char *end, char *out)
{
    const std::uint64_t low7 = everyByte(0x7F);
    const std::uint64_t high = everyByte(0x80);
    std::uint64_t seen = 0;
    const char *p = begin;
    for (; end - p >= 8; p += 8, out += 8) {
        const std::uint64_t word = loadWord(p);
        seen |= word;
        const std::uint64_t ascii = word & low7;
        const std::uint64_t atLeastA = ascii + everyByte(0x80 - 'A');
        const std::uint64_t aboveZ = ascii + everyByte(0x80 - 'Z' - 1);
        const std::uint64_t upper = (atLeastA ^ aboveZ) & ~word & high;
        const std::uint64_t folded = word | (upper >> 2);
        std::memcpy(out, &folded, sizeof folded);
    }
    for (; p < end; ++p, ++out) {
        const auto c = static_cast<unsigned char>(*p);
        seen |= c;
        *out = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    return seen & high;
}

// The stream decodes block by block. When a block ends inside a multi-byte sequence, valid or
// not, its decoder finishes that sequence with the first bytes of the next block, and may even
// swallow a line feed there; lines are then no longer split at the line feed bytes. Such a
// sequence starts with a lead byte at most three bytes before the boundary that announces more
// bytes than are left before it. (Bytes from F8 on lead no valid sequence; they count as
// announcing four, to be on the safe side.)
bool splitsSequenceAtBlockBoundary(const char *data, qint64 dataOffset, qsizetype readAt,
                                   qint64 got)
{
    const qint64 readStart = dataOffset + readAt;
    const qint64 readEnd = readStart + got;
    for (qint64 boundary = (readStart / textStreamBlockSize + 1) * textStreamBlockSize;
         boundary <= readEnd; boundary += textStreamBlockSize) {
        for (qint64 offset = std::max(boundary - 3, dataOffset); offset < boundary; ++offset) {
            const auto c = static_cast<unsigned char>(data[offset - dataOffset]);
            const qint64 announced = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            if (announced > boundary - offset)
                return true;
        }
    }
    return false;
}

bool startsWithWideByteOrderMark(QByteArrayView head)
{
    return head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF")
        || head.startsWith(QByteArrayView("\0\0\xFE\xFF", 4));
}

} // namespace

TextFileScanner::TextFileScanner(const QRegularExpression &expression, const QString &literalTerm,
                                 bool caseSensitive)
    : expression(expression)
    , foldCase(!caseSensitive)
    , decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom)
{
    const bool usable = !literalTerm.isEmpty()
        && std::all_of(literalTerm.begin(), literalTerm.end(),
                       [](QChar c) { return c.unicode() < 0x80 && c != u'\r' && c != u'\n'; });
    if (usable)
        needle = foldCase ? literalTerm.toLatin1().toLower() : literalTerm.toLatin1();
}

bool TextFileScanner::scan(QFile &file, const QString &filePath,
                           QList<FileSearchPanel::Match> &matches,
                           const std::function<bool()> &isCanceled)
{
    // QTextStream reads a text-mode device raw as well and removes the carriage returns only
    // after decoding; reading raw here keeps that order.
    file.setTextModeEnabled(false);

    const qsizetype matchesBefore = matches.size();
    const ChunkScan outcome = scanInChunks(file, filePath, matches, isCanceled);
    if (buffer.size() > initialBufferSize) {
        buffer.resize(initialBufferSize);
        buffer.shrink_to_fit();
    }
    switch (outcome) {
    case ChunkScan::Finished:
        return true;
    case ChunkScan::Canceled:
        return false;
    case ChunkScan::NeedsTextStream:
        break;
    }
    matches.resize(matchesBefore);
    file.seek(0);
    return scanThroughTextStream(file, filePath, matches, isCanceled);
}

TextFileScanner::ChunkScan TextFileScanner::scanInChunks(QFile &file, const QString &filePath,
                                                         QList<FileSearchPanel::Match> &matches,
                                                         const std::function<bool()> &isCanceled)
{
    if (buffer.size() < initialBufferSize)
        buffer.resize(initialBufferSize);
    Position position;
    qsizetype filled = 0;
    qint64 lastLineFeed = -1;
    // QFile::read() goes on reading until it has as much as was asked for or meets the end.
    // Asking for no more than the size the open file reports saves the read that would only
    // find the end; files whose size says nothing (those of /proc report 0) are read on until
    // the end.
    const qint64 reportedSize = file.size();
    const qint64 knownSize = reportedSize > 0 ? reportedSize : -1;
    for (;;) {
        // Checked per chunk as well as per file, so that a huge file does not hold up a
        // canceled search (and the closing of the window that waits for it).
        if (isCanceled())
            return ChunkScan::Canceled;
        if (filled == qsizetype(buffer.size()))
            buffer.resize(buffer.size() * 2);
        qint64 wanted = qint64(buffer.size()) - filled;
        if (knownSize >= 0) {
            const qint64 left = knownSize - position.fileOffset - filled;
            if (left <= 0)
                break;
            wanted = std::min(wanted, left);
        }
        const qint64 got = file.read(buffer.data() + filled, wanted);
        if (got <= 0)
            break;
        const char *data = buffer.data();
        // The stream switches to UTF-16 or UTF-32 when the file starts with their byte order
        // mark.
        const bool atStart = position.fileOffset == 0 && filled == 0;
        if ((atStart && startsWithWideByteOrderMark(QByteArrayView(data, got)))
            || splitsSequenceAtBlockBoundary(data, position.fileOffset, filled, got))
            return ChunkScan::NeedsTextStream;
        const auto *found = static_cast<const char *>(memrchr(data + filled, '\n', got));
        filled += got;
        if (!found)
            continue;
        const char *end = found + 1;
        position.linesBefore = needle.isEmpty()
            ? scanEveryLine(data, end, position, filePath, matches)
            : scanCandidateLines(data, end, position,
                                 knownSize != position.fileOffset + (end - data), filePath,
                                 matches);
        const qsizetype complete = end - data;
        lastLineFeed = position.fileOffset + complete - 1;
        position.fileOffset += complete;
        filled -= complete;
        std::memmove(buffer.data(), end, filled);
    }

    if (filled > 0) {
        const char *data = buffer.data();
        const QString text = decodeLine(data, data + filled, position.fileOffset == 0, false);
        // The stream reports one more, empty line when what follows the last line feed
        // decodes to nothing (carriage returns, an unfinished sequence) but starts in a later
        // block than that line feed: it was not yet at the end when the line feed was read.
        const qint64 size = position.fileOffset + filled;
        const qint64 blocksRead
            = (lastLineFeed + textStreamBlockSize) / textStreamBlockSize * textStreamBlockSize;
        if ((!text.isEmpty() || size > blocksRead) && expression.match(text).hasMatch())
            matches.append({filePath, position.linesBefore + 1, text});
    }
    return ChunkScan::Finished;
}

bool TextFileScanner::scanThroughTextStream(QFile &file, const QString &filePath,
                                            QList<FileSearchPanel::Match> &matches,
                                            const std::function<bool()> &isCanceled)
{
    file.setTextModeEnabled(true);
    QTextStream stream(&file);
    stream.setEncoding(QStringConverter::Utf8);
    int lineNumber = 0;
    while (!stream.atEnd()) {
        if (isCanceled())
            return false;
        const QString line = stream.readLine();
        ++lineNumber;
        if (expression.match(line).hasMatch())
            matches.append({filePath, lineNumber, line});
    }
    return true;
}

int TextFileScanner::scanEveryLine(const char *begin, const char *end, const Position &position,
                                   const QString &filePath, QList<FileSearchPanel::Match> &matches)
{
    int lines = position.linesBefore;
    for (const char *p = begin; p < end;) {
        const auto *lineEnd = static_cast<const char *>(std::memchr(p, '\n', end - p));
        ++lines;
        matchLine(p, lineEnd, position.fileOffset == 0 && p == begin, lines, filePath, matches);
        p = lineEnd + 1;
    }
    return lines;
}

int TextFileScanner::scanCandidateLines(const char *begin, const char *end,
                                        const Position &position, bool moreFollows,
                                        const QString &filePath,
                                        QList<FileSearchPanel::Match> &matches)
{
    bool mayHoldNonAscii = true;
    if (foldCase) {
        foldedBuffer.resize(end - begin);
        mayHoldNonAscii = foldAsciiCase(begin, end, foldedBuffer.data());
    }

    // Lines without the term's bytes are skipped unless they hold something that the byte
    // comparison cannot judge: non-ASCII text (case-insensitively 'k' also matches the Kelvin
    // sign, invalid bytes decode to replacement characters) or a carriage return that the
    // stream removes from inside the line.
    int lines = position.linesBefore;
    const char *counted = begin;
    const char *cursor = begin;
    const char *literal = nextLiteral(cursor, begin, end);
    const char *nonAscii = mayHoldNonAscii ? nextNonAscii(cursor, end) : end;
    const char *carriageReturn = nextInnerCarriageReturn(cursor, end);
    for (;;) {
        const char *candidate = std::min({literal, nonAscii, carriageReturn});
        if (candidate == end)
            break;
        const auto *before = static_cast<const char *>(memrchr(cursor, '\n', candidate - cursor));
        const char *lineBegin = before ? before + 1 : cursor;
        const auto *lineEnd
            = static_cast<const char *>(std::memchr(candidate, '\n', end - candidate));
        lines += countLineFeeds(counted, lineBegin);
        counted = lineBegin;
        matchLine(lineBegin, lineEnd, position.fileOffset == 0 && lineBegin == begin, lines + 1,
                  filePath, matches);
        cursor = lineEnd + 1;
        if (literal < cursor)
            literal = nextLiteral(cursor, begin, end);
        if (nonAscii < cursor)
            nonAscii = nextNonAscii(cursor, end);
        if (carriageReturn < cursor)
            carriageReturn = nextInnerCarriageReturn(cursor, end);
    }
    // Most files fit in one chunk and have no hit: their lines need never be counted.
    return moreFollows ? lines + countLineFeeds(counted, end) : lines;
}

const char *TextFileScanner::nextLiteral(const char *from, const char *begin, const char *end) const
{
    const char *haystack = foldCase ? foldedBuffer.data() + (from - begin) : from;
    const auto *found = static_cast<const char *>(
        memmem(haystack, end - from, needle.constData(), needle.size()));
    return found ? from + (found - haystack) : end;
}

void TextFileScanner::matchLine(const char *begin, const char *end, bool firstInFile,
                                int lineNumber, const QString &filePath,
                                QList<FileSearchPanel::Match> &matches)
{
    const QString text = decodeLine(begin, end, firstInFile, true);
    if (expression.match(text).hasMatch())
        matches.append({filePath, lineNumber, text});
}

QString TextFileScanner::decodeLine(const char *begin, const char *end, bool firstInFile,
                                    bool terminated)
{
    if (isPlainAscii(begin, end))
        return QString::fromLatin1(begin, end - begin);

    // The stream's decoder skips a byte order mark only at the very start of the file. A line
    // feed ends any unfinished sequence before it; one at the end of the file yields nothing.
    if (firstInFile && end - begin >= 3 && std::memcmp(begin, "\xEF\xBB\xBF", 3) == 0)
        begin += 3;
    decoder.resetState();
    QString text = decoder.decode(QByteArrayView(begin, end - begin + (terminated ? 1 : 0)));
    if (terminated)
        text.chop(1);
    text.remove(u'\r');
    return text;
}
