#include "highlight/ruleplan.h"

#include "highlight/rulepieces.h"

#include <QVarLengthArray>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

using CharacterSet = std::bitset<128>;
using Requirement = std::optional<CharacterSet>;

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

bool isWordCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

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

// Reads a regular expression far enough to tell which characters each match
// needs. It follows only the syntax it knows and gives up on anything else, so an
// answer is always safe: the rule is then simply run on every text. Without
// Unicode properties \d, \s, \w and \b are ASCII-only; letters of a
// case-insensitive pattern are not used, because k and s also match the Kelvin
// sign and the long s.
class RequirementReader
{
public:
    RequirementReader(const QString &pattern, bool caseInsensitive)
        : pattern(pattern)
        , caseInsensitive(caseInsensitive)
    { }

    bool read(Requirement &result)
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

    // At least one of the alternatives matches, so only what all of them need
    // together is certain: the union of their sets.
    bool alternation(Requirement &result)
    {
        Requirement combined = CharacterSet();
        for (;;) {
            Requirement branch;
            if (!sequence(branch))
                return false;
            if (combined && branch)
                *combined |= *branch;
            else
                combined.reset();
            if (atEnd() || peek() != u'|')
                break;
            ++position;
        }
        result = combined;
        return true;
    }

    // Every item of a sequence that must occur at least once is needed; the one
    // with the fewest characters rules out the most texts.
    bool sequence(Requirement &result)
    {
        result.reset();
        while (!atEnd() && peek() != u'|' && peek() != u')') {
            Requirement item;
            if (!atom(item))
                return false;
            bool optional = false;
            if (!quantifier(optional))
                return false;
            if (optional || !item || item->none())
                continue;
            if (!result || item->count() < result->count())
                result = item;
        }
        return true;
    }

    bool quantifier(bool &optional)
    {
        optional = false;
        const char16_t c = peek();
        if (c == u'?' || c == u'*') {
            optional = true;
            ++position;
        } else if (c == u'+') {
            ++position;
        } else if (c == u'{') {
            int at = position + 1;
            int minimum = 0;
            int digits = 0;
            while (at < pattern.size() && isAsciiDigit(pattern.at(at))) {
                minimum = qMin(minimum * 10 + (pattern.at(at).unicode() - u'0'), 1000);
                ++at;
                ++digits;
            }
            if (digits == 0)
                return false;
            if (at < pattern.size() && pattern.at(at) == u',') {
                ++at;
                while (at < pattern.size() && isAsciiDigit(pattern.at(at)))
                    ++at;
            }
            if (at >= pattern.size() || pattern.at(at) != u'}')
                return false;
            position = at + 1;
            optional = minimum == 0;
        } else {
            return true;
        }
        if (peek() == u'?' || peek() == u'+')
            ++position;
        return true;
    }

    bool atom(Requirement &result)
    {
        result.reset();
        const char16_t c = peek();
        ++position;
        switch (c) {
        case u'(':
            return group(result);
        case u'[':
            return characterClass(result);
        case u'\\':
            return escape(result, false);
        case u'.':
        case u'^':
        case u'$':
            return true;
        case u'*':
        case u'+':
        case u'?':
        case u'{':
            return false;
        default:
            result = literal(c);
            return true;
        }
    }

    Requirement literal(char16_t c) const
    {
        if (c >= 128)
            return std::nullopt;
        CharacterSet set;
        set.set(c);
        if (caseInsensitive && containsLetter(set))
            return std::nullopt;
        return set;
    }

    bool group(Requirement &result)
    {
        bool counts = true;
        if (peek() == u'?') {
            if (peek(1) == u':' || peek(1) == u'=') {
                position += 2;
            } else if (peek(1) == u'!') {
                position += 2;
                counts = false;
            } else if (peek(1) == u'<' && (peek(2) == u'=' || peek(2) == u'!')) {
                counts = peek(2) == u'=';
                position += 3;
            } else {
                return false;
            }
        }
        Requirement inner;
        if (!alternation(inner) || peek() != u')')
            return false;
        ++position;
        if (counts)
            result = inner;
        return true;
    }

    bool characterClass(Requirement &result)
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
            if (c == u'[' && peek(1) == u':')
                return false;
            ++position;
            Requirement member;
            bool single = true;
            if (c == u'\\') {
                const char16_t e = peek();
                if (e == u'd' || e == u'w' || e == u's') {
                    if (!escape(member, true))
                        return false;
                    single = false;
                } else {
                    if (!escapedCharacter(c))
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
        result = set;
        return true;
    }

    // Reads the character after a backslash that stands for one character
    // itself; false for the escapes this reader does not follow.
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

    bool escape(Requirement &result, bool inClass)
    {
        if (atEnd())
            return false;
        const char16_t e = peek();
        switch (e) {
        case u'd':
            ++position;
            result = rangeSet('0', '9');
            return true;
        case u'w':
            ++position;
            if (!caseInsensitive)
                result = wordSet();
            return true;
        case u's':
            ++position;
            result = spaceSet();
            return true;
        case u'b':
        case u'B':
        case u'A':
        case u'z':
        case u'Z':
        case u'G':
            if (inClass)
                return false;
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

// The characters a pattern begins with that every match starts with as they
// stand: plain or escaped ASCII punctuation, digits and (case-sensitive) letters,
// each occurring exactly once or, the last of them, at least once. Empty for a
// pattern with an alternative, which need not begin that way.
QString literalPrefix(const QString &pattern, bool caseInsensitive)
{
    if (pattern.contains(QLatin1Char('|')))
        return {};
    static const QString special = QStringLiteral("\\^$.|?*+()[]{}");
    QString literal;
    int i = 0;
    while (i < pattern.size()) {
        QChar c = pattern.at(i);
        int next = i + 1;
        if (c == QLatin1Char('\\')) {
            if (next >= pattern.size())
                break;
            c = pattern.at(next);
            if (c.unicode() >= 128 || c.isLetterOrNumber())
                break;
            ++next;
        } else if (c.unicode() >= 128 || special.contains(c)) {
            break;
        }
        if (caseInsensitive && c.isLetter())
            break;
        const QChar after = next < pattern.size() ? pattern.at(next) : QChar();
        if (after == QLatin1Char('?') || after == QLatin1Char('*') || after == QLatin1Char('{'))
            break;
        literal += c;
        if (after == QLatin1Char('+'))
            break;
        i = next;
    }
    return literal.size() >= 2 ? literal : QString();
}

// A pattern "\bword\b" without options matches exactly the words of the text
// (maximal runs of ASCII word characters) that equal `word`.
QString wholeWord(const QRegularExpression &pattern)
{
    if (pattern.patternOptions() != QRegularExpression::NoPatternOption)
        return {};
    const QString source = pattern.pattern();
    if (source.size() < 5 || !source.startsWith(QLatin1String("\\b"))
        || !source.endsWith(QLatin1String("\\b")))
        return {};
    const QString word = source.mid(2, source.size() - 4);
    for (QChar c : word) {
        if (!isWordCharacter(c))
            return {};
    }
    return word;
}

// Whether a pattern repeats a group or calls one, which makes the engine keep a
// frame per repetition, so that on a long enough stretch it runs out of stack.
// Errs towards yes: a parenthesis inside a character class counts too.
bool mayRunOutOfStack(const QString &pattern)
{
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\\')) {
            if (i + 1 < pattern.size() && pattern.at(i + 1) == QLatin1Char('g'))
                return true;
            ++i;
            continue;
        }
        const QChar next = i + 1 < pattern.size() ? pattern.at(i + 1) : QChar();
        if (c == QLatin1Char(')')
            && (next == QLatin1Char('*') || next == QLatin1Char('+') || next == QLatin1Char('{')))
            return true;
        if (c == QLatin1Char('(') && next == QLatin1Char('?') && i + 2 < pattern.size()) {
            const QChar kind = pattern.at(i + 2);
            if (kind == QLatin1Char('R') || kind == QLatin1Char('&') || kind == QLatin1Char('P')
                || kind.isDigit() || kind == QLatin1Char('+') || kind == QLatin1Char('-'))
                return true;
        }
    }
    return false;
}

} // namespace

RulePlan::Needs RulePlan::needsOf(const QRegularExpression &pattern)
{
    const auto options = pattern.patternOptions();
    if (options & ~QRegularExpression::PatternOptions(QRegularExpression::CaseInsensitiveOption))
        return {};
    if (!pattern.isValid())
        return {};
    const bool caseInsensitive = options.testFlag(QRegularExpression::CaseInsensitiveOption);
    const QString source = pattern.pattern();
    RequirementReader reader(source, caseInsensitive);
    Requirement requirement;
    if (!reader.read(requirement))
        return {};
    Needs needs;
    if (requirement)
        needs.characters = *requirement;
    needs.literal = literalPrefix(source, caseInsensitive);
    return needs;
}

QString RulePlan::requiredCharacters(const QRegularExpression &pattern)
{
    const CharacterSet set = needsOf(pattern).characters;
    QString characters;
    for (int c = 0; c < 128; ++c) {
        if (set[c])
            characters += QChar(c);
    }
    return characters;
}

bool RulePlan::mayMatch(const QString &text, const Needs &needs)
{
    if (needs.characters.any()) {
        bool found = false;
        for (QChar c : text) {
            if (c.unicode() < 128 && needs.characters[c.unicode()]) {
                found = true;
                break;
            }
        }
        if (!found)
            return false;
    }
    return needs.literal.isEmpty() || text.contains(needs.literal);
}

void RulePlan::build(const QList<HighlightingRule> &rules)
{
    steps.clear();
    wordSets.clear();
    wordStorage.clear();
    shortestWord = 0;
    longestWord = 0;
    for (int i = 0; i < rules.size(); ++i) {
        const QString word = wholeWord(rules.at(i).pattern);
        if (!word.isEmpty()) {
            const bool continuesGroup = !steps.isEmpty() && steps.last().wordSet >= 0
                && rules.at(steps.last().rule).format == rules.at(i).format;
            if (!continuesGroup) {
                Step step;
                step.rule = i;
                step.wordSet = wordSets.size();
                steps.append(step);
                wordSets.append(QSet<QStringView>());
            }
            wordStorage.append(word);
            wordSets.last().insert(QStringView(wordStorage.last()));
            shortestWord = shortestWord == 0 ? word.size() : qMin(shortestWord, int(word.size()));
            longestWord = qMax(longestWord, int(word.size()));
            continue;
        }
        Step step;
        step.rule = i;
        step.quotes = quotesOf(rules.at(i).pattern);
        step.markup = MarkupScanner::kindOf(rules.at(i).pattern);
        step.needs = needsOf(rules.at(i).pattern);
        steps.append(step);
    }
    built = true;
}

void RulePlan::run(const QString &text, const QList<HighlightingRule> &rules,
                   const ApplyFormat &apply) const
{
    // One pass over the text finds the characters present, whether it is valid
    // UTF-16, and the words of a length that a word rule could have.
    CharacterSet present;
    bool validUtf16 = true;
    QVarLengthArray<std::pair<int, int>, 64> words;
    const int size = text.size();
    int i = 0;
    while (i < size) {
        const QChar c = text.at(i);
        if (isWordCharacter(c)) {
            const int start = i;
            for (; i < size && isWordCharacter(text.at(i)); ++i)
                present.set(text.at(i).unicode());
            const int length = i - start;
            if (length >= shortestWord && length <= longestWord)
                words.append({start, length});
            continue;
        }
        if (c.unicode() < 128) {
            present.set(c.unicode());
        } else if (c.isHighSurrogate()) {
            if (i + 1 < size && text.at(i + 1).isLowSurrogate())
                ++i;
            else
                validUtf16 = false;
        } else if (c.isLowSurrogate()) {
            validUtf16 = false;
        }
        ++i;
    }
    // A regular expression finds nothing in a text with a lone surrogate, which
    // a lookup of words would not know, so such a text gets every rule in turn.
    if (!validUtf16) {
        runEachRule(text, rules, apply);
        return;
    }
    // Each character remembers the last rule that matched it, and the formats
    // are handed out once per run of characters won by the same rule: the same
    // outcome as formatting every match in turn, with far fewer format copies.
    QVarLengthArray<int, 256> winner(size);
    std::fill(winner.begin(), winner.end(), -1);
    const auto mark = [&winner](int start, int length, int rule) {
        std::fill(winner.begin() + start, winner.begin() + start + length, rule);
    };
    for (const Step &step : steps) {
        if (step.wordSet >= 0) {
            const QSet<QStringView> &set = wordSets.at(step.wordSet);
            for (const auto &[start, length] : words) {
                if (set.contains(QStringView(text).mid(start, length)))
                    mark(start, length, step.rule);
            }
        } else if ((step.needs.characters.none() || (present & step.needs.characters).any())
                   && (step.needs.literal.isEmpty() || text.contains(step.needs.literal))) {
            const auto found = [&mark, &step](int start, int length) {
                mark(start, length, step.rule);
            };
            if (step.markup != MarkupScanner::Kind::None)
                MarkupScanner::forEachMatch(step.markup, text, found);
            else if (!step.quotes.isEmpty())
                forEachQuotedString(text, step.quotes, found);
            else
                forEachMatch(rules.at(step.rule).pattern, text, found);
        }
    }
    for (int start = 0; start < size;) {
        const int rule = winner[start];
        int end = start + 1;
        while (end < size && winner[end] == rule)
            ++end;
        if (rule >= 0)
            apply(start, end - start, rules.at(rule).format);
        start = end;
    }
}

void RulePlan::runEachRule(const QString &text, const QList<HighlightingRule> &rules,
                           const ApplyFormat &apply)
{
    for (const HighlightingRule &rule : rules) {
        forEachMatch(rule.pattern, text,
                     [&apply, &rule](int start, int length) { apply(start, length, rule.format); });
    }
}

void RulePlan::forEachMatch(const QRegularExpression &pattern, const QString &text,
                            const MatchFound &found)
{
    const qsizetype size = text.size();
    const auto nextCharacter = [&text, size](qsizetype at) {
        if (at + 1 < size && text.at(at).isHighSurrogate() && text.at(at + 1).isLowSurrogate())
            return at + 2;
        return at + 1;
    };
    qsizetype from = 0;
    for (;;) {
        QRegularExpressionMatchIterator matches = pattern.globalMatch(text, from);
        qsizetype end = from;
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            found(int(match.capturedStart()), int(match.capturedLength()));
            end = match.capturedEnd();
        }
        // Only a repeated group takes the engine a frame of stack per repetition,
        // so any other pattern cannot have been given up on.
        if (!mayRunOutOfStack(pattern.pattern()) || end >= size)
            return;
        // In text that is not valid UTF-16 the engine finds nothing at all. Checked
        // here once, the text need not be checked again on each search below.
        if (!text.isValidUtf16())
            return;
        const auto unchecked = QRegularExpression::DontCheckSubjectStringMatchOption;
        // The search that ended the iteration began at `end`; a match object that is
        // not valid says that the engine gave up on it rather than found nothing.
        if (pattern.match(text, end, QRegularExpression::NormalMatch, unchecked).isValid())
            return;
        // The engine gave up on a piece that starts at or after `end`. Trying each
        // start on its own finds that piece, and the next match after it.
        qsizetype at = end;
        for (;;) {
            const QRegularExpressionMatch anchored
                = pattern.match(text, at, QRegularExpression::NormalMatch,
                                unchecked | QRegularExpression::AnchorAtOffsetMatchOption);
            if (anchored.isValid() && anchored.hasMatch() && at > end)
                break;
            at = nextCharacter(at);
            if (at > size)
                return;
        }
        from = at;
    }
}

QString RulePlan::quotesOf(const QRegularExpression &pattern)
{
    if (pattern.patternOptions() != QRegularExpression::NoPatternOption)
        return {};
    const QString source = pattern.pattern();
    // Each alternative is as long as the pattern of one quote and begins with its
    // quote; only quotes that stand for themselves inside a class are candidates.
    static const QString candidates = QStringLiteral("\"'`");
    const qsizetype step = RulePieces::quotedStringPattern(u"\"").size() + 1;
    QString quotes;
    for (qsizetype at = 0; at < source.size(); at += step) {
        if (!candidates.contains(source.at(at)) || quotes.contains(source.at(at)))
            return {};
        quotes += source.at(at);
    }
    if (quotes.isEmpty() || source != RulePieces::quotedStringPattern(quotes))
        return {};
    return quotes;
}

void RulePlan::forEachQuotedString(const QString &text, QStringView quotes, const MatchFound &found)
{
    // A search from a quote that fails to find the closing quote fails as well
    // from every quote of that kind that it passed: each one was escaped, so its
    // own search walks on in step with the first one. Those starts are skipped.
    QVarLengthArray<qsizetype, 4> failsBefore(quotes.size());
    std::fill(failsBefore.begin(), failsBefore.end(), 0);
    const qsizetype size = text.size();
    qsizetype position = 0;
    while (position < size) {
        const QChar quote = text.at(position);
        const qsizetype kind = quotes.indexOf(quote);
        if (kind < 0 || position < failsBefore[kind]) {
            ++position;
            continue;
        }
        qsizetype at = position + 1;
        bool closed = false;
        while (at < size) {
            const QChar c = text.at(at);
            if (c == quote) {
                closed = true;
                break;
            }
            if (c == QLatin1Char('\\')) {
                // "." takes any character but a line feed.
                if (at + 1 >= size || text.at(at + 1) == QLatin1Char('\n'))
                    break;
                at += 2;
            } else {
                ++at;
            }
        }
        if (closed) {
            found(int(position), int(at + 1 - position));
            position = at + 1;
        } else {
            failsBefore[kind] = at;
            ++position;
        }
    }
}
