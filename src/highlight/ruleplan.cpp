#include "highlight/ruleplan.h"

#include "highlight/matchscanner.h"
#include "highlight/patternneeds.h"
#include "highlight/rulepieces.h"

#include <QVarLengthArray>

#include <algorithm>
#include <utility>

namespace {

constexpr bool isWordCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

// isWordCharacter for each ASCII character, looked up in the loops that go
// through every character of a line.
struct WordCharacters
{
    constexpr WordCharacters()
    {
        for (char16_t c = 0; c < 128; ++c)
            table[c] = isWordCharacter(c);
    }
    bool table[128] = {};
};

constexpr WordCharacters wordCharacters;

bool isAsciiWordCharacter(char16_t c)
{
    return c < 128 && wordCharacters.table[c];
}

void setBit(quint64 (&bits)[2], char16_t c)
{
    bits[c >> 6] |= quint64(1) << (c & 63);
}

bool hasBit(const quint64 (&bits)[2], char16_t c)
{
    return bits[c >> 6] & (quint64(1) << (c & 63));
}

// The longest part of a run that the text holds as it stands wherever a match is: its ASCII
// characters, and of those not the letters when case is ignored. Shorter than two
// characters it rules out too few texts to be worth a search.
QString literalOf(const QString &run, bool caseInsensitive)
{
    QString best;
    QString current;
    for (QChar c : run) {
        if (c.unicode() < 128 && !(caseInsensitive && c.isLetter())) {
            current += c;
            if (current.size() > best.size())
                best = current;
        } else {
            current.clear();
        }
    }
    return best.size() >= 2 ? best : QString();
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

} // namespace

RulePlan::Needs RulePlan::needsOf(const QRegularExpression &pattern)
{
    const auto options = pattern.patternOptions();
    if (options & ~QRegularExpression::PatternOptions(QRegularExpression::CaseInsensitiveOption))
        return {};
    if (!pattern.isValid())
        return {};
    const bool caseInsensitive = options.testFlag(QRegularExpression::CaseInsensitiveOption);
    const PatternNeeds needs(pattern.pattern(), caseInsensitive);
    return {needs.characters(), literalOf(needs.run(), caseInsensitive)};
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

QString RulePlan::plainTextOf(const QRegularExpression &pattern)
{
    if (pattern.patternOptions() != QRegularExpression::NoPatternOption || !pattern.isValid())
        return {};
    // A brace may stand for itself or begin a count; it is counted as special.
    static const QString special = QStringLiteral("\\^$.[|()?*+{");
    const QString source = pattern.pattern();
    QString plain;
    for (qsizetype i = 0; i < source.size(); ++i) {
        QChar c = source.at(i);
        if (c == QLatin1Char('\\')) {
            if (i + 1 >= source.size())
                return {};
            c = source.at(++i);
            // Before a letter or a digit, a backslash makes a class, an anchor or
            // a reference; before any other ASCII character, that character.
            if (c.unicode() >= 128 || c.unicode() < 32 || isWordCharacter(c))
                return {};
        } else if (special.contains(c)) {
            return {};
        }
        plain += c;
    }
    return plain;
}

void RulePlan::build(const QList<HighlightingRule> &rules)
{
    steps.clear();
    wordSets.clear();
    wordEnds.clear();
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
            if (wordEnds.size() <= longestWord)
                wordEnds.resize(longestWord + 1);
            setBit(wordEnds[word.size()].first, word.front().unicode());
            setBit(wordEnds[word.size()].last, word.back().unicode());
            continue;
        }
        Step step;
        step.rule = i;
        step.quotes = quotesOf(rules.at(i).pattern);
        step.markup = MarkupScanner::kindOf(rules.at(i).pattern);
        step.code = CodeScanner::kindOf(rules.at(i).pattern);
        step.needs = needsOf(rules.at(i).pattern);
        for (int c = 0; c < 128; ++c) {
            if (step.needs.characters[c])
                step.neededCharacters += QChar(c);
        }
        steps.append(step);
    }
    built = true;
}

void RulePlan::run(const QString &text, const QList<HighlightingRule> &rules,
                   const ApplyFormat &apply) const
{
    // One pass over the text finds the characters present, whether it is valid
    // UTF-16, and the words that may be a word rule's. Marking a character as
    // seen is a store that nothing waits for.
    bool seen[128] = {};
    bool validUtf16 = true;
    QVarLengthArray<std::pair<int, int>, 64> words;
    const int size = text.size();
    const char16_t *characters = QStringView(text).utf16();
    int i = 0;
    while (i < size) {
        const char16_t c = characters[i];
        if (isAsciiWordCharacter(c)) {
            const int start = i;
            for (; i < size && isAsciiWordCharacter(characters[i]); ++i)
                seen[characters[i]] = true;
            const int length = i - start;
            if (length >= shortestWord && length <= longestWord
                && hasBit(wordEnds.at(length).first, characters[start])
                && hasBit(wordEnds.at(length).last, characters[i - 1]))
                words.append({start, length});
            continue;
        }
        if (c < 128) {
            seen[c] = true;
        } else if (QChar::isHighSurrogate(c)) {
            if (i + 1 < size && QChar::isLowSurrogate(characters[i + 1]))
                ++i;
            else
                validUtf16 = false;
        } else if (QChar::isLowSurrogate(c)) {
            validUtf16 = false;
        }
        ++i;
    }
    const auto anySeen = [&seen](const QString &needed) {
        if (needed.isEmpty())
            return true;
        for (const QChar c : needed) {
            if (seen[c.unicode()])
                return true;
        }
        return false;
    };
    // A regular expression finds nothing in a text with a lone surrogate, which
    // a lookup of words would not know, so such a text gets every rule in turn.
    if (!validUtf16) {
        runEachRule(text, rules, apply);
        return;
    }
    // Each character remembers the last rule that matched it, and the formats
    // are handed out once per run of characters won by the same rule: the same
    // outcome as formatting every match in turn, with far fewer format copies.
    // Many lines get no colour at all, and most get it in a part of the line
    // only: the table is only filled once a rule matches, and only the stretch
    // that the matches cover is gone through at the end.
    QVarLengthArray<int, 256> winner;
    int markedFrom = size;
    int markedTo = 0;
    const auto mark = [&winner, &markedFrom, &markedTo, size](int start, int length, int rule) {
        if (winner.isEmpty()) {
            winner.resize(size);
            std::fill(winner.begin(), winner.end(), -1);
        }
        std::fill(winner.begin() + start, winner.begin() + start + length, rule);
        markedFrom = qMin(markedFrom, start);
        markedTo = qMax(markedTo, start + length);
    };
    for (const Step &step : steps) {
        if (step.wordSet >= 0) {
            const QSet<QStringView> &set = wordSets.at(step.wordSet);
            for (const auto &[start, length] : words) {
                if (set.contains(QStringView(text).mid(start, length)))
                    mark(start, length, step.rule);
            }
        } else if (anySeen(step.neededCharacters)
                   && (step.needs.literal.isEmpty() || text.contains(step.needs.literal))) {
            const auto found = [&mark, &step](int start, int length) {
                mark(start, length, step.rule);
            };
            if (step.markup != MarkupScanner::Kind::None)
                MarkupScanner::forEachMatch(step.markup, text, found);
            else if (!step.quotes.isEmpty())
                MatchScanner::forEachQuotedString(text, step.quotes, found);
            else if (step.code == CodeScanner::Kind::None
                     || !CodeScanner::forEachMatch(step.code, text, found))
                MatchScanner::forEachMatch(rules.at(step.rule).pattern, text, found);
        }
    }
    for (int start = markedFrom; start < markedTo;) {
        const int rule = winner[start];
        int end = start + 1;
        while (end < markedTo && winner[end] == rule)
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
        MatchScanner::forEachMatch(rule.pattern, text, [&apply, &rule](int start, int length) {
            apply(start, length, rule.format);
        });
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
