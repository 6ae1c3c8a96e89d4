#include "search/textfilescanner.h"

#include "core/linebreak.h"

#include <algorithm>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr std::size_t initialBufferSize = 256 * 1024;
constexpr qsizetype recordsBetweenAsking = 1024;

// The bytes with which the breaks other than LF begin: CR, and the lead bytes of U+2029
// (E2 80 A9) and of U+FDD0 and U+FDD1 (EF B7 90, EF B7 91). A chunk without them breaks at
// LF only, which is quick to find and count.
bool isSpecialByte(unsigned char c)
{
    return c == '\r' || c == 0xE2 || c == 0xEF;
}

bool holdsSpecialBytes(const char *begin, const char *end)
{
    const char *p = begin;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i e2 = _mm_set1_epi8(char(0xE2));
    const __m128i ef = _mm_set1_epi8(char(0xEF));
    for (; end - p >= 16; p += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i found
            = _mm_or_si128(_mm_cmpeq_epi8(block, cr),
                           _mm_or_si128(_mm_cmpeq_epi8(block, e2), _mm_cmpeq_epi8(block, ef)));
        if (_mm_movemask_epi8(found))
            return true;
    }
#endif
    for (; p < end; ++p) {
        if (isSpecialByte(static_cast<unsigned char>(*p)))
            return true;
    }
    return false;
}

int countLineFeeds(const char *begin, const char *end)
{
    int count = 0;
    const char *p = begin;
#if defined(__SSE2__)
    const __m128i lineFeed = _mm_set1_epi8('\n');
    while (end - p >= 16) {
        // Each byte of the sum counts up to 255 line feeds before it is added up.
        __m128i sums = _mm_setzero_si128();
        for (int round = 0; round < 255 && end - p >= 16; ++round, p += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            sums = _mm_sub_epi8(sums, _mm_cmpeq_epi8(block, lineFeed));
        }
        const __m128i total = _mm_sad_epu8(sums, _mm_setzero_si128());
        count += _mm_cvtsi128_si32(total) + _mm_cvtsi128_si32(_mm_srli_si128(total, 8));
    }
#endif
    for (; p < end; ++p)
        count += *p == '\n';
    return count;
}

// The length of the line break at p, or 0 when none starts there.
int breakLengthAt(const char *p, const char *end)
{
    const auto c = static_cast<unsigned char>(*p);
    if (c == '\n')
        return 1;
    if (c == '\r')
        return p + 1 < end && p[1] == '\n' ? 2 : 1;
    if (end - p >= 3) {
        const auto second = static_cast<unsigned char>(p[1]);
        const auto third = static_cast<unsigned char>(p[2]);
        if (c == 0xE2 && second == 0x80 && third == 0xA9)
            return 3;
        if (c == 0xEF && second == 0xB7 && (third == 0x90 || third == 0x91))
            return 3;
    }
    return 0;
}

// The next line break in [p, end) and its length; end and 0 when there is none.
const char *findBreak(const char *p, const char *end, bool simple, int &length)
{
    if (simple) {
        const auto *found = static_cast<const char *>(std::memchr(p, '\n', end - p));
        length = found ? 1 : 0;
        return found ? found : end;
    }
    for (; p < end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '\n' || isSpecialByte(c)) {
            length = breakLengthAt(p, end);
            if (length)
                return p;
        }
    }
    length = 0;
    return end;
}

int countBreaks(const char *begin, const char *end, bool simple)
{
    if (simple)
        return countLineFeeds(begin, end);
    int count = 0;
    int length = 0;
    for (const char *p = findBreak(begin, end, false, length); p < end;
         p = findBreak(p + length, end, false, length))
        ++count;
    return count;
}

// Where the last complete line break of [begin, end) ends, or nullptr. A CR as the last byte
// of data that the file continues after may be the first half of a CR LF, so it does not count.
const char *lastBreakEnd(const char *begin, const char *end, bool atEndOfFile)
{
    if (const auto *lineFeed = static_cast<const char *>(memrchr(begin, '\n', end - begin)))
        return lineFeed + 1;
    for (const char *p = end; p > begin;) {
        --p;
        const auto c = static_cast<unsigned char>(*p);
        if (c == '\r' && (p + 1 < end || atEndOfFile))
            return p + 1;
        if ((c == 0xA9 || c == 0x90 || c == 0x91) && p - begin >= 2
            && breakLengthAt(p - 2, end) == 3)
            return p + 1;
    }
    return nullptr;
}

bool isPlainAscii(const char *begin, const char *end)
{
    // Accumulating instead of returning early lets the compiler vectorise the loop.
    unsigned char high = 0;
    for (const char *p = begin; p < end; ++p)
        high |= static_cast<unsigned char>(*p);
    return high < 0x80;
}

// The wide encodings that a byte order mark at the start of a file selects, as the editor
// and Qt's text stream detect them.
std::optional<QStringConverter::Encoding> wideEncodingOf(QByteArrayView head)
{
    const std::optional<QStringConverter::Encoding> encoding
        = QStringConverter::encodingForData(head);
    if (encoding && *encoding != QStringConverter::Utf8)
        return encoding;
    return std::nullopt;
}

} // namespace

TextFileScanner::TextFileScanner(const QRegularExpression &expression,
                                 std::optional<LiteralFinder> finder)
    : expression(expression)
    , finder(std::move(finder))
    , decoder(QStringConverter::Utf8,
              QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom)
{ }

bool TextFileScanner::scan(int fd, const QString &filePath, QList<FileSearchPanel::Match> &matches,
                           const Control &control)
{
    Progress progress;
    progress.allowed = control.recordsAllowed;
    if (progress.allowed <= 0)
        return true;
    if (bufferSize < initialBufferSize)
        resizeBuffer(initialBufferSize, 0);

    // read() goes on until the end only when asked to: asking for no more than the size that
    // the open file reports saves the read that would only find the end. Files whose size
    // says nothing (those of /proc report 0) are read on until the end.
    struct stat status;
    // The entry may have been replaced by something else since it was listed.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return true;
    const qint64 reportedSize = qint64(status.st_size);
    const qint64 knownSize = reportedSize > 0 ? reportedSize : -1;
    qsizetype filled = 0;
    bool atEnd = false;
    bool first = true;
    while (!atEnd) {
        if (control.isCanceled())
            return false;
        if (filled == qsizetype(bufferSize))
            resizeBuffer(bufferSize * 2, std::size_t(filled));
        qint64 wanted = qint64(bufferSize) - filled;
        if (knownSize >= 0)
            wanted = std::min(wanted, knownSize - progress.chunkOffset - filled);
        ssize_t got = 0;
        if (wanted > 0) {
            do {
                got = ::read(fd, buffer.get() + filled, std::size_t(wanted));
            } while (got < 0 && errno == EINTR);
        }
        if (got <= 0) {
            atEnd = true;
        } else {
            filled += got;
            if (knownSize >= 0 && progress.chunkOffset + filled >= knownSize)
                atEnd = true;
        }
        const char *data = buffer.get();
        if (first && filled > 0) {
            first = false;
            if (const auto encoding = wideEncodingOf(QByteArrayView(data, filled)))
                return scanWideText(fd, data, filled, *encoding, filePath, matches, control);
        }
        // A file of nothing but the byte order mark is as empty as one without: no line.
        if (atEnd && progress.chunkOffset == 0 && filled == 3
            && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0)
            return true;
        const char *end = atEnd ? data + filled : lastBreakEnd(data, data + filled, false);
        if (!end)
            continue;
        const bool moreFollows = !atEnd || end != data + filled;
        const bool goOn = finder
            ? scanCandidateLines(data, end, moreFollows, progress, filePath, matches, control)
            : scanEveryLine(data, end, moreFollows, progress, filePath, matches, control);
        if (!goOn)
            return !progress.canceled;
        const qsizetype complete = end - data;
        progress.chunkOffset += complete;
        filled -= complete;
        std::memmove(buffer.get(), end, std::size_t(filled));
    }
    if (bufferSize > initialBufferSize)
        resizeBuffer(initialBufferSize, 0);
    return true;
}

void TextFileScanner::resizeBuffer(std::size_t size, std::size_t keep)
{
    // Left uninitialised: zeroing it would touch every page of it, while the usual small file
    // touches only its first few.
    std::unique_ptr<char[]> resized(new char[size]);
    if (keep)
        std::memcpy(resized.get(), buffer.get(), keep);
    buffer = std::move(resized);
    bufferSize = size;
}

bool TextFileScanner::scanEveryLine(const char *begin, const char *end, bool moreFollows,
                                    Progress &progress, const QString &filePath,
                                    QList<FileSearchPanel::Match> &matches, const Control &control)
{
    Q_UNUSED(moreFollows);
    const bool simple = !holdsSpecialBytes(begin, end);
    for (const char *p = begin; p < end;) {
        int length = 0;
        const char *lineEnd = findBreak(p, end, simple, length);
        ++progress.lines;
        const QString text = decodeLine(p, lineEnd, progress.chunkOffset == 0 && p == begin);
        if (!matchLine(text, progress.lines, progress, filePath, matches, control))
            return false;
        p = lineEnd + length;
    }
    return true;
}

bool TextFileScanner::scanCandidateLines(const char *begin, const char *end, bool moreFollows,
                                         Progress &progress, const QString &filePath,
                                         QList<FileSearchPanel::Match> &matches,
                                         const Control &control)
{
    const char *cursor = begin; // the start of a line; progress.lines breaks lie before it
    const char *literal = finder->find(cursor, end);
    const char *partner = finder->findCasePartner(cursor, end);
    int simpleState = -1; // not yet known
    for (;;) {
        const char *candidate = std::min(literal, partner);
        if (candidate == end)
            break;
        if (simpleState < 0)
            simpleState = holdsSpecialBytes(begin, end) ? 0 : 1;
        const bool simple = simpleState == 1;

        const char *lineBegin = cursor;
        if (simple) {
            if (const auto *before
                = static_cast<const char *>(memrchr(cursor, '\n', candidate - cursor))) {
                progress.lines += countLineFeeds(cursor, before + 1);
                lineBegin = before + 1;
            }
        } else {
            int length = 0;
            for (const char *p = findBreak(cursor, candidate, false, length); p < candidate;
                 p = findBreak(p + length, candidate, false, length)) {
                ++progress.lines;
                lineBegin = p + length;
            }
        }
        int length = 0;
        const char *lineEnd = findBreak(candidate, end, simple, length);
        ++progress.lines;
        const QString text
            = decodeLine(lineBegin, lineEnd, progress.chunkOffset == 0 && lineBegin == begin);
        if (!matchLine(text, progress.lines, progress, filePath, matches, control))
            return false;
        cursor = lineEnd + length;
        if (cursor >= end)
            return true;
        if (literal < cursor)
            literal = finder->find(cursor, end);
        if (partner < cursor)
            partner = finder->findCasePartner(cursor, end);
    }
    // Most files fit in one chunk and have no hit: their lines need never be counted.
    if (moreFollows) {
        if (simpleState < 0)
            simpleState = holdsSpecialBytes(cursor, end) ? 0 : 1;
        progress.lines += countBreaks(cursor, end, simpleState == 1);
    }
    return true;
}

bool TextFileScanner::matchLine(const QString &text, int lineNumber, Progress &progress,
                                const QString &filePath, QList<FileSearchPanel::Match> &matches,
                                const Control &control)
{
    // Asked before each match, so that even an expression that takes long on every line
    // holds up a canceled search by no more than one line.
    if (control.isCanceled()) {
        progress.canceled = true;
        return false;
    }
    if (!expression.match(text).hasMatch())
        return true;
    matches.append({filePath, lineNumber, text});
    if (++progress.found % recordsBetweenAsking == 0)
        progress.allowed = std::min(progress.allowed, control.recordsAllowedNow());
    if (progress.found >= progress.allowed) {
        progress.enough = true;
        return false;
    }
    return true;
}

QString TextFileScanner::decodeLine(const char *begin, const char *end, bool atFileStart)
{
    // The editor drops a byte order mark only at the very start of the file.
    if (atFileStart && end - begin >= 3 && std::memcmp(begin, "\xEF\xBB\xBF", 3) == 0)
        begin += 3;
    if (isPlainAscii(begin, end))
        return QString::fromLatin1(begin, end - begin);
    decoder.resetState();
    return decoder.decode(QByteArrayView(begin, end - begin));
}

bool TextFileScanner::scanWideText(int fd, const char *head, qsizetype headSize,
                                   QStringConverter::Encoding encoding, const QString &filePath,
                                   QList<FileSearchPanel::Match> &matches, const Control &control)
{
    // Read whole and decoded at once, as the editor does: an unfinished code unit at the end
    // becomes a replacement character. Such files are rare, and never large.
    QByteArray bytes(head, headSize);
    for (;;) {
        if (control.isCanceled())
            return false;
        ssize_t got = 0;
        do {
            got = ::read(fd, buffer.get(), bufferSize);
        } while (got < 0 && errno == EINTR);
        if (got <= 0)
            break;
        bytes.append(buffer.get(), got);
    }
    QStringDecoder wideDecoder(encoding, QStringConverter::Flag::Stateless);
    const QString text = wideDecoder.decode(bytes);
    bytes.clear();

    Progress progress;
    progress.allowed = control.recordsAllowed;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (!LineBreak::endsLine(c))
            continue;
        ++progress.lines;
        if (!matchLine(text.mid(start, i - start), progress.lines, progress, filePath, matches,
                       control))
            return !progress.canceled;
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size()) {
        ++progress.lines;
        matchLine(text.mid(start), progress.lines, progress, filePath, matches, control);
    }
    return !progress.canceled;
}
