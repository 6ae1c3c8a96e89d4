#include "highlight/patternneeds.h"

#include "highlight/asciiclass.h"

#include <optional>

namespace {

using CharacterSet = PatternNeeds::CharacterSet;
// The characters of which a match needs one, or nothing certain.
using Requirement = std::optional<CharacterSet>;

CharacterSet rangeSet(char16_t first, char16_t last)
{
    CharacterSet set;
    for (char16_t c = first; c <= last; ++c)
        set.set(c);
    return set;
}

CharacterSet wordSet()
{
    return rangeSet('a', 'z') | rangeSet('A', 'Z') | rangeSet('0', '9') | rangeSet('_', '_');
}

CharacterSet spaceSet()
{
    return rangeSet('\t', '\r') | rangeSet(' ', ' ');
}

bool containsLetter(const CharacterSet &set)
{
    return (set & (rangeSet('a', 'z') | rangeSet('A', 'Z'))).any();
}

// What a piece of a pattern needs: characters of which one, the longest run it holds as
// written, and, for a piece that matches one text only, that text.
struct Piece
{
    Requirement characters;
    QString run;
    std::optional<QString> exact;
};

// How often a quantifier lets its piece occur.
enum class Repeat { Once, AtLeastOnce, MaybeNever };

// A recursive reading of the pattern as PCRE2 parses it, for the syntax that it follows;
// anything else makes read() fail, and the pattern then needs nothing certain.
class Reader
{
public:
    Reader(const QString &pattern, bool caseInsensitive)
        : pattern(pattern)
        , caseInsensitive(caseInsensitive)
    { }

    bool read(Piece &result)
    {
        if (!alternation(result))
            return false;
        return position == pattern.size();
    }

private:
    bool atEnd() const { return position >= pattern.size(); }
    char16_t peek(int ahead = 0) const
    {
        const int at = position + ahead;
        return at < pattern.size() ? pattern.at(at).unicode() : u'\0';
    }

    // At least one of the alternatives matches, so only what all of them need together
    // is certain: the union of their sets, and a run only where there is one alternative.
    bool alternation(Piece &result)
    {
        Requirement combined = CharacterSet();
        int branches = 0;
        for (;;) {
            Piece branch;
            if (!sequence(branch))
                return false;
            ++branches;
            if (branches == 1)
                result = branch;
            if (combined && branch.characters)
                *combined |= *branch.characters;
            else
                combined.reset();
            if (atEnd() || peek() != u'|')
                break;
            ++position;
        }
        result.characters = combined;
        if (branches > 1) {
            result.run.clear();
            result.exact.reset();
        }
        return true;
    }

    // Every piece that must occur at least once is needed; of the character sets the
    // smallest rules out the most texts. Pieces of one text each in a row make a run; a
    // repeated one ends it, after its first occurrence.
    bool sequence(Piece &result)
    {
        result = Piece();
        QString current;
        QString whole;
        bool allExact = true;
        const auto endRun = [&] {
            if (current.size() > result.run.size())
                result.run = current;
            current.clear();
        };
        while (!atEnd() && peek() != u'|' && peek() != u')') {
            Piece item;
            if (!atom(item))
                return false;
            Repeat repeat = Repeat::Once;
            if (!quantifier(repeat))
                return false;
            if (repeat == Repeat::MaybeNever) {
                endRun();
                allExact = false;
                continue;
            }
            if (item.characters && item.characters->any()
                && (!result.characters || item.characters->count() < result.characters->count()))
                result.characters = item.characters;
            if (item.exact && repeat == Repeat::Once) {
                current += *item.exact;
                whole += *item.exact;
                continue;
            }
            allExact = false;
            if (item.exact) {
                current += *item.exact;
                endRun();
            } else {
                endRun();
                current = item.run;
                endRun();
            }
        }
        endRun();
        if (allExact)
            result.exact = whole;
        return true;
    }

    // Reads a quantifier if one follows. A brace that PCRE2 reads as a quantifier in one
    // release and as a character in another ({,3}, { 2 }) is taken for one that allows
    // none: what it needs is then needed either way.
    bool quantifier(Repeat &repeat)
    {
        repeat = Repeat::Once;
        const char16_t c = peek();
        if (c == u'?' || c == u'*') {
            repeat = Repeat::MaybeNever;
            ++position;
        } else if (c == u'+') {
            repeat = Repeat::AtLeastOnce;
            ++position;
        } else if (c == u'{') {
            int at = position + 1;
            int minimum = 0;
            int digits = 0;
            while (at < pattern.size() && AsciiClass::isDigit(pattern.at(at).unicode())) {
                minimum = qMin(minimum * 10 + (pattern.at(at).unicode() - u'0'), 1000);
                ++at;
                ++digits;
            }
            if (at < pattern.size() && pattern.at(at) == u',') {
                ++at;
                while (at < pattern.size() && AsciiClass::isDigit(pattern.at(at).unicode()))
                    ++at;
            }
            if (digits > 0 && at < pattern.size() && pattern.at(at) == u'}') {
                position = at + 1;
                repeat = minimum == 0 ? Repeat::MaybeNever : Repeat::AtLeastOnce;
            } else if (const int end = braceQuantifierEnd(position); end > 0) {
                position = end;
                repeat = Repeat::MaybeNever;
            } else {
                return true; // a brace that stands for itself
            }
        } else {
            return true;
        }
        if (peek() == u'?' || peek() == u'+')
            ++position;
        return true;
    }

    // The end of a brace at `at` that holds only digits, commas and blanks with at least
    // one digit, or 0.
    int braceQuantifierEnd(int at) const
    {
        bool digit = false;
        for (int i = at + 1; i < pattern.size(); ++i) {
            const char16_t c = pattern.at(i).unicode();
            if (c == u'}')
                return digit ? i + 1 : 0;
            if (AsciiClass::isDigit(c))
                digit = true;
            else if (c != u',' && c != u' ')
                return 0;
        }
        return 0;
    }

    bool atom(Piece &result)
    {
        result = Piece();
        const char16_t c = peek();
        ++position;
        switch (c) {
        case u'(':
            return group(result);
        case u'[':
            return characterClass(result);
        case u'\\':
            return escape(result);
        case u'.':
        case u'^':
        case u'$':
            return true;
        case u'*':
        case u'+':
        case u'?':
            return false;
        case u'{':
            // Where a quantifier has nothing to repeat PCRE2 refuses the pattern.
            if (braceQuantifierEnd(position - 1) > 0)
                return false;
            result = literal(c);
            return true;
        default:
            result = literal(c);
            return true;
        }
    }

    Piece literal(char16_t c) const
    {
        Piece piece;
        piece.exact = QString(QChar(c));
        piece.run = *piece.exact;
        if (c < 128) {
            CharacterSet set;
            set.set(c);
            if (!caseInsensitive || !containsLetter(set))
                piece.characters = set;
        }
        return piece;
    }

    bool group(Piece &result)
    {
        bool counts = true;
        bool lookaround = false;
        if (peek() == u'?') {
            if (peek(1) == u':') {
                position += 2;
            } else if (peek(1) == u'=') {
                position += 2;
                lookaround = true;
            } else if (peek(1) == u'!') {
                position += 2;
                counts = false;
            } else if (peek(1) == u'<' && (peek(2) == u'=' || peek(2) == u'!')) {
                counts = peek(2) == u'=';
                lookaround = true;
                position += 3;
            } else {
                return false;
            }
        } else if (peek() == u'*') {
            return false; // verbs and the newer spellings of assertions
        }
        Piece inner;
        if (!alternation(inner) || peek() != u')')
            return false;
        ++position;
        if (counts)
            result = inner;
        // An assertion's text is needed, but next to the match, not in it.
        if (lookaround)
            result.exact.reset();
        return true;
    }

    // Where PCRE2 takes "[:", "[." or "[=" inside a class for the start of a POSIX class:
    // when the same character and "]" follow before any "]" or another such start. Returns
    // the index after the closing "]", or 0.
    int posixClassEnd(int at) const
    {
        const char16_t terminator = pattern.at(at + 1).unicode();
        for (int i = at + 2; i < pattern.size(); ++i) {
            const char16_t c = pattern.at(i).unicode();
            const char16_t next = i + 1 < pattern.size() ? pattern.at(i + 1).unicode() : u'\0';
            if (c == u'\\' && (next == u']' || next == u'\\'))
                ++i;
            else if ((c == u'[' && next == terminator) || c == u']')
                return 0;
            else if (c == terminator && next == u']')
                return i + 2;
        }
        return 0;
    }

    bool characterClass(Piece &result)
    {
        const bool negated = peek() == u'^';
        if (negated)
            ++position;
        CharacterSet set;
        bool representable = true;
        bool first = true;
        for (;;) {
            if (atEnd())
                return false;
            char16_t c = peek();
            if (c == u']' && !first)
                break;
            first = false;
            if (c == u'[' && (peek(1) == u':' || peek(1) == u'.' || peek(1) == u'=')) {
                if (const int end = posixClassEnd(position); end > 0) {
                    // Collating elements are refused by PCRE2; a named class is a set
                    // this reader does not describe.
                    if (peek(1) != u':')
                        return false;
                    position = end;
                    representable = false;
                    continue;
                }
            }
            ++position;
            Requirement member;
            bool single = true;
            if (c == u'\\') {
                const char16_t e = peek();
                if (e == u'd' || e == u'w' || e == u's') {
                    if (!classEscape(member))
                        return false;
                    single = false;
                } else if (!escapedCharacter(c)) {
                    return false;
                }
            }
            if (single) {
                char16_t last = c;
                if (peek() == u'-' && peek(1) != u']' && position + 1 < pattern.size()) {
                    ++position;
                    last = peek();
                    ++position;
                    if (last == u'\\' && !escapedCharacter(last))
                        return false;
                    if (last == u'[')
                        return false;
                    if (last < c)
                        return false;
                }
                if (last >= 128)
                    representable = false;
                else
                    set |= rangeSet(c, last);
            } else if (member) {
                set |= *member;
            } else {
                // A member this reader cannot describe (\w of a case-insensitive
                // pattern) may match characters outside the set.
                representable = false;
            }
        }
        ++position;
        if (negated || !representable || set.none())
            return true;
        if (caseInsensitive && containsLetter(set))
            return true;
        result.characters = set;
        return true;
    }

    // Reads the character after a backslash that stands for one character itself; false
    // for the escapes this reader does not follow.
    bool escapedCharacter(char16_t &c)
    {
        if (atEnd())
            return false;
        const char16_t e = peek();
        ++position;
        switch (e) {
        case u'n':
            c = u'\n';
            return true;
        case u't':
            c = u'\t';
            return true;
        case u'r':
            c = u'\r';
            return true;
        case u'f':
            c = u'\f';
            return true;
        case u'e':
            c = 0x1b;
            return true;
        case u'a':
            c = 0x07;
            return true;
        default:
            break;
        }
        if (e < 128 && QChar(e).isLetterOrNumber())
            return false;
        c = e;
        return true;
    }

    // \d, \w or \s, in a class or out of one.
    bool classEscape(Requirement &result)
    {
        const char16_t e = peek();
        ++position;
        if (e == u'd')
            result = rangeSet('0', '9');
        else if (e == u's')
            result = spaceSet();
        else if (!caseInsensitive)
            result = wordSet();
        return true;
    }

    bool escape(Piece &result)
    {
        if (atEnd())
            return false;
        switch (peek()) {
        case u'd':
        case u'w':
        case u's':
            return classEscape(result.characters);
        case u'b':
        case u'B':
        case u'A':
        case u'z':
        case u'Z':
        case u'G':
            ++position;
            return true;
        default:
            break;
        }
        char16_t c = 0;
        if (!escapedCharacter(c))
            return false;
        result = literal(c);
        return true;
    }

    const QString pattern;
    const bool caseInsensitive;
    int position = 0;
};

} // namespace

PatternNeeds::PatternNeeds(const QString &pattern, bool caseInsensitive)
{
    Reader reader(pattern, caseInsensitive);
    Piece piece;
    if (!reader.read(piece))
        return;
    if (piece.characters)
        requiredCharacters = *piece.characters;
    requiredRun = piece.run;
}
