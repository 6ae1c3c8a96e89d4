#include "search/literalfinder.h"

#include "core/linebreak.h"
#include "highlight/patternneeds.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QUELLTOR_WIDE_FIND 1
#endif

namespace {

// How often a byte turns up in source code and prose, roughly: the fast scan looks for the
// two rarest bytes of the needle, so that it stops at as few false places as possible.
int commonness(unsigned char c)
{
    static const char lowerByFrequency[] = "etaoinsrlcdupmfhgbyvwkxqjz";
    if (c == ' ' || c == '\t')
        return 100;
    if (c >= 'a' && c <= 'z')
        return 90 - int(std::strchr(lowerByFrequency, c) - lowerByFrequency) * 2;
    if (c >= 'A' && c <= 'Z')
        return 20 + (90 - int(std::strchr(lowerByFrequency, c + 32) - lowerByFrequency) * 2) / 4;
    if (c == '_' || c == '(' || c == ')' || c == ';' || c == ',' || c == '*' || c == '=' || c == '.'
        || c == '-' || c == '>' || c == '{' || c == '}' || c == '\n')
        return 60;
    if (c >= '0' && c <= '9')
        return 40;
    return c < 0x80 ? 15 : 5;
}

bool isAsciiLetter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Characters the decoded text can hold although their UTF-8 bytes are not in the file (the
// replacement character), or never inside a line (the line breaks of the editor's document):
// a run with one of them cannot be looked for as bytes.
bool comparableAsBytes(QChar c)
{
    const char16_t u = c.unicode();
    return !LineBreak::endsLine(u) && u != 0xFFFD && !c.isSurrogate();
}

// The longest part of run whose characters are all comparable as bytes, and ASCII when the
// comparison ignores case (only ASCII letters are folded byte by byte).
QString longestUsablePart(const QString &run, bool caseSensitive)
{
    QString best;
    QString current;
    for (QChar c : run) {
        if (comparableAsBytes(c) && (caseSensitive || c.unicode() < 0x80)) {
            current += c;
            if (current.size() > best.size())
                best = current;
        } else {
            current.clear();
        }
    }
    return best;
}

bool matchesNeedle(const char *p, const char *needle, const char *mask, qsizetype length)
{
    for (qsizetype i = 0; i < length; ++i) {
        if ((p[i] | mask[i]) != needle[i])
            return false;
    }
    return true;
}

#if defined(QUELLTOR_WIDE_FIND)
// The fast scan 32 places at a time, where the processor can. Returns the first match, or
// nullptr with p moved on to the first place not yet looked at.
__attribute__((target("avx2"))) const char *findIn32ByteBlocks(const char *&p, const char *last,
                                                               const char *needle, const char *mask,
                                                               qsizetype length, int rareOffset,
                                                               int otherRareOffset)
{
    const __m256i rare = _mm256_set1_epi8(needle[rareOffset]);
    const __m256i rareMask = _mm256_set1_epi8(mask[rareOffset]);
    const __m256i otherRare = _mm256_set1_epi8(needle[otherRareOffset]);
    const __m256i otherRareMask = _mm256_set1_epi8(mask[otherRareOffset]);
    while (last - p >= 31) {
        const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + rareOffset));
        const __m256i second
            = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + otherRareOffset));
        unsigned bits = unsigned(_mm256_movemask_epi8(_mm256_and_si256(
            _mm256_cmpeq_epi8(_mm256_or_si256(first, rareMask), rare),
            _mm256_cmpeq_epi8(_mm256_or_si256(second, otherRareMask), otherRare))));
        while (bits) {
            const char *candidate = p + __builtin_ctz(bits);
            if (matchesNeedle(candidate, needle, mask, length))
                return candidate;
            bits &= bits - 1;
        }
        p += 32;
    }
    return nullptr;
}

bool hasWideVectors()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

} // namespace

std::optional<LiteralFinder> LiteralFinder::forSearch(const QString &term, bool caseSensitive,
                                                      bool useRegex)
{
    const QString run = longestUsablePart(
        useRegex ? PatternNeeds(term, !caseSensitive).run() : term, caseSensitive);
    if (run.isEmpty())
        return std::nullopt;
    const QByteArray bytes = run.toUtf8();
    return LiteralFinder(caseSensitive ? bytes : bytes.toLower(), !caseSensitive);
}

LiteralFinder::LiteralFinder(const QByteArray &needle, bool foldCase)
    : needle(needle)
    , foldMask(needle.size(), '\0')
{
    bool hasK = false;
    bool hasS = false;
    for (qsizetype i = 0; i < needle.size(); ++i) {
        const auto c = static_cast<unsigned char>(needle.at(i));
        if (foldCase && isAsciiLetter(c)) {
            foldMask[i] = 0x20;
            hasK |= c == 'k';
            hasS |= c == 's';
        }
    }
    int partners = 0;
    if (hasK)
        casePartners[partners++] = "\xE2\x84\xAA"; // KELVIN SIGN
    if (hasS)
        casePartners[partners++] = "\xC5\xBF"; // LATIN SMALL LETTER LONG S
    const auto score = [&](qsizetype i) {
        const auto c = static_cast<unsigned char>(needle.at(i));
        return foldMask.at(i) ? commonness(c) + commonness(c & ~0x20) : commonness(c);
    };
    for (qsizetype i = 1; i < needle.size(); ++i) {
        if (score(i) < score(rareOffset))
            rareOffset = int(i);
    }
    otherRareOffset = needle.size() > 1 && rareOffset == 0 ? 1 : 0;
    for (qsizetype i = 0; i < needle.size(); ++i) {
        if (i != rareOffset && score(i) < score(otherRareOffset))
            otherRareOffset = int(i);
    }
}

bool LiteralFinder::matchesAt(const char *p) const
{
    return matchesNeedle(p, needle.constData(), foldMask.constData(), needle.size());
}

const char *LiteralFinder::find(const char *from, const char *end) const
{
    const qsizetype length = needle.size();
    if (end - from < length)
        return end;
    const char *last = end - length; // the last place where the needle can start
    const char *p = from;
#if defined(QUELLTOR_WIDE_FIND)
    if (hasWideVectors()) {
        if (const char *found
            = findIn32ByteBlocks(p, last, needle.constData(), foldMask.constData(), length,
                                 rareOffset, otherRareOffset))
            return found;
    }
#endif
#if defined(__SSE2__)
    // Sixteen places at a time: those where both rare bytes sit where the needle has them.
    const __m128i rare = _mm_set1_epi8(needle.at(rareOffset));
    const __m128i rareMask = _mm_set1_epi8(foldMask.at(rareOffset));
    const __m128i otherRare = _mm_set1_epi8(needle.at(otherRareOffset));
    const __m128i otherRareMask = _mm_set1_epi8(foldMask.at(otherRareOffset));
    while (last - p >= 15) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + rareOffset));
        const __m128i second
            = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + otherRareOffset));
        unsigned bits = unsigned(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(first, rareMask), rare),
                          _mm_cmpeq_epi8(_mm_or_si128(second, otherRareMask), otherRare))));
        while (bits) {
            const char *candidate = p + __builtin_ctz(bits);
            if (matchesAt(candidate))
                return candidate;
            bits &= bits - 1;
        }
        p += 16;
    }
#endif
    for (; p <= last; ++p) {
        if (matchesAt(p))
            return p;
    }
    return end;
}

const char *LiteralFinder::findCasePartner(const char *from, const char *end) const
{
    const char *first = end;
    for (const QByteArray &partner : casePartners) {
        if (partner.isEmpty())
            continue;
        // Their lead bytes are rare outside of non-ASCII text, and memchr() is quick.
        for (const char *p = from; p < first;) {
            const auto *lead = static_cast<const char *>(std::memchr(p, partner.at(0), first - p));
            if (!lead)
                break;
            if (end - lead >= partner.size()
                && std::memcmp(lead, partner.constData(), std::size_t(partner.size())) == 0) {
                first = lead;
                break;
            }
            p = lead + 1;
        }
    }
    return first;
}
