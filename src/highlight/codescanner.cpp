#include "highlight/codescanner.h"

#include "highlight/asciiclass.h"

#include <QVarLengthArray>

#include <utility>

namespace {

using AsciiClass::isDigit;
using AsciiClass::isHexDigit;
using AsciiClass::isSpace;
using AsciiClass::isWord;
using AsciiClass::runEnd;

bool isIntegerSuffix(char16_t c)
{
    return c == u'u' || c == u'U' || c == u'l' || c == u'L';
}

bool isNumberSuffix(char16_t c)
{
    return isIntegerSuffix(c) || c == u'f' || c == u'F';
}

bool isWordAt(QStringView text, qsizetype at)
{
    return at >= 0 && at < text.size() && isWord(text.at(at).unicode());
}

constexpr qsizetype noNumber = -1;
constexpr qsizetype leftToEngine = -2;

// The end of the number that starts at `start` (a digit at a word boundary),
// noNumber when none starts there, or leftToEngine.
//
// The hexadecimal alternative takes only word characters, and its suffix letters
// are no hexadecimal digits, so it ends at a boundary on its first way through or
// on none. The decimal alternative's first way takes every digit, the fraction,
// the exponent and the suffix it can, and no other way goes further. Without a
// fraction, every character it takes but the exponent's sign is a word
// character, and no way ends right before that sign (an "e" is only taken with
// the digits after it): where the first way ends inside a word, so does every
// other. With one, a shorter way may end at the dot, which is left to the engine.
qsizetype numberEnd(QStringView text, qsizetype start)
{
    const qsizetype size = text.size();
    if (text.at(start) == u'0' && start + 2 < size
        && (text.at(start + 1) == u'x' || text.at(start + 1) == u'X')
        && isHexDigit(text.at(start + 2).unicode())) {
        const qsizetype end = runEnd(text, runEnd(text, start + 2, isHexDigit), isIntegerSuffix);
        if (!isWordAt(text, end))
            return end;
    }
    qsizetype end = runEnd(text, start, isDigit);
    const bool fraction = end < size && text.at(end) == u'.';
    if (fraction)
        end = runEnd(text, end + 1, isDigit);
    if (end < size && (text.at(end) == u'e' || text.at(end) == u'E')) {
        qsizetype digits = end + 1;
        if (digits < size && (text.at(digits) == u'+' || text.at(digits) == u'-'))
            ++digits;
        if (digits < size && isDigit(text.at(digits).unicode()))
            end = runEnd(text, digits, isDigit);
    }
    end = runEnd(text, end, isNumberSuffix);
    if (isWordAt(text, end - 1) != isWordAt(text, end))
        return end;
    return fraction ? leftToEngine : noNumber;
}

bool forEachNumber(QStringView text, const CodeScanner::MatchFound &found)
{
    QVarLengthArray<std::pair<qsizetype, qsizetype>, 16> numbers;
    const qsizetype size = text.size();
    bool wordBefore = false;
    for (qsizetype at = 0; at < size;) {
        const char16_t c = text.at(at).unicode();
        if (wordBefore || !isDigit(c)) {
            wordBefore = isWord(c);
            ++at;
            continue;
        }
        const qsizetype end = numberEnd(text, at);
        if (end == leftToEngine)
            return false;
        if (end == noNumber) {
            wordBefore = true;
            ++at;
            continue;
        }
        numbers.append({at, end});
        wordBefore = isWordAt(text, end - 1);
        at = end;
    }
    for (const auto &[start, end] : numbers)
        found(int(start), int(end - start));
    return true;
}

void forEachDirective(QStringView text, const CodeScanner::MatchFound &found)
{
    // Anchored at the start of the text, the pattern matches once at most, and
    // its runs of blanks cannot give back anything that a "#" or a word
    // character would take.
    const qsizetype hash = runEnd(text, 0, isSpace);
    if (hash >= text.size() || text.at(hash) != u'#')
        return;
    const qsizetype word = runEnd(text, hash + 1, isSpace);
    const qsizetype end = runEnd(text, word, isWord);
    if (end > word)
        found(0, int(end));
}

void forEachLineComment(QStringView text, const CodeScanner::MatchFound &found)
{
    qsizetype at = text.indexOf(u"//");
    while (at >= 0) {
        qsizetype end = text.indexOf(u'\n', at + 2);
        if (end < 0)
            end = text.size();
        found(int(at), int(end - at));
        at = text.indexOf(u"//", end);
    }
}

} // namespace

CodeScanner::Kind CodeScanner::kindOf(const QRegularExpression &pattern)
{
    if (pattern.patternOptions() != QRegularExpression::NoPatternOption)
        return Kind::None;
    const QString source = pattern.pattern();
    if (source == QLatin1String("^\\s*#\\s*\\w+"))
        return Kind::Directive;
    if (source
        == QLatin1String(
            "\\b(0[xX][0-9A-Fa-f]+[uUlL]*|[0-9]+\\.?[0-9]*([eE][+-]?[0-9]+)?[fFlLuU]*)\\b"))
        return Kind::Number;
    if (source == QLatin1String("//[^\n]*") || source == QLatin1String("//[^\\n]*"))
        return Kind::LineComment;
    return Kind::None;
}

bool CodeScanner::forEachMatch(Kind kind, QStringView text, const MatchFound &found)
{
    switch (kind) {
    case Kind::Directive:
        forEachDirective(text, found);
        return true;
    case Kind::Number:
        return forEachNumber(text, found);
    case Kind::LineComment:
        forEachLineComment(text, found);
        return true;
    case Kind::None:
        break;
    }
    return false;
}
