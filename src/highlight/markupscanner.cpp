#include "highlight/markupscanner.h"

#include "highlight/asciiclass.h"

namespace {

using AsciiClass::isDigit;
using AsciiClass::isHexDigit;
using AsciiClass::isWord;
using AsciiClass::runEnd;

bool isNameCharacter(char16_t c)
{
    return isWord(c) || c == u':' || c == u'-';
}

// The length of the tag opening at `at`, or 0. The slash is optional, and a slash
// without a name after it leaves the less-than sign alone, which needs a name too.
qsizetype tagOpening(QStringView text, qsizetype at)
{
    qsizetype name = at + 1;
    if (name < text.size() && text.at(name) == u'/')
        ++name;
    const qsizetype end = runEnd(text, name, isNameCharacter);
    return end > name ? end - at : 0;
}

// The length of the entity at `at`, or 0. Each alternative's run can only be
// followed by its semicolon where it ends, so giving back characters never helps.
qsizetype entity(QStringView text, qsizetype at)
{
    const auto closedAt = [&text](qsizetype runStart, qsizetype end) {
        return end > runStart && end < text.size() && text.at(end) == u';';
    };
    const qsizetype first = at + 1;
    if (first < text.size() && text.at(first) == u'#') {
        const qsizetype decimalEnd = runEnd(text, first + 1, isDigit);
        if (closedAt(first + 1, decimalEnd))
            return decimalEnd + 1 - at;
        if (first + 1 < text.size() && text.at(first + 1) == u'x') {
            const qsizetype hexEnd = runEnd(text, first + 2, isHexDigit);
            if (closedAt(first + 2, hexEnd))
                return hexEnd + 1 - at;
        }
        return 0;
    }
    const qsizetype wordEnd = runEnd(text, first, isWord);
    return closedAt(first, wordEnd) ? wordEnd + 1 - at : 0;
}

// The length of the document type declaration at `at`, or 0.
qsizetype documentType(QStringView text, qsizetype at)
{
    static const QLatin1StringView keyword("!DOCTYPE");
    if (text.size() - (at + 1) < keyword.size()
        || text.mid(at + 1, keyword.size()).compare(keyword, Qt::CaseInsensitive) != 0)
        return 0;
    const qsizetype close = text.indexOf(u'>', at + 1 + keyword.size());
    return close < 0 ? 0 : close + 1 - at;
}

} // namespace

MarkupScanner::Kind MarkupScanner::kindOf(const QRegularExpression &pattern)
{
    const QString source = pattern.pattern();
    const QRegularExpression::PatternOptions options = pattern.patternOptions();
    if (options == QRegularExpression::CaseInsensitiveOption)
        return source == QLatin1String("<!DOCTYPE[^>]*>") ? Kind::DocumentType : Kind::None;
    if (options != QRegularExpression::NoPatternOption)
        return Kind::None;
    if (source == QLatin1String("</?[\\w:-]+"))
        return Kind::TagOpening;
    if (source == QLatin1String("/?>"))
        return Kind::TagEnd;
    if (source == QLatin1String("\\b[\\w:-]+="))
        return Kind::AttributeName;
    if (source == QLatin1String("&(?:#\\d+|#x[0-9A-Fa-f]+|[\\w]+);"))
        return Kind::Entity;
    return Kind::None;
}

void MarkupScanner::forEachMatch(Kind kind, QStringView text, const MatchFound &found)
{
    const qsizetype size = text.size();
    if (kind == Kind::AttributeName) {
        qsizetype at = 0;
        while (at < size) {
            if (!isNameCharacter(text.at(at).unicode())) {
                ++at;
                continue;
            }
            // Every start inside this run of name characters reaches its end, so
            // the run matches only when an equals sign follows, and then from its
            // first word boundary on.
            const qsizetype end = runEnd(text, at, isNameCharacter);
            if (end < size && text.at(end) == u'=') {
                for (qsizetype start = at; start < end; ++start) {
                    const bool wordBefore = start > 0 && isWord(text.at(start - 1).unicode());
                    if (wordBefore != isWord(text.at(start).unicode())) {
                        found(int(start), int(end + 1 - start));
                        break;
                    }
                }
                at = end + 1;
            } else {
                at = end;
            }
        }
        return;
    }

    // The character each match holds at a place of its own; none of them is a
    // surrogate, so a search for it never lands inside a character.
    char16_t first = u'<';
    if (kind == Kind::TagEnd)
        first = u'>';
    else if (kind == Kind::Entity)
        first = u'&';
    qsizetype at = text.indexOf(QChar(first));
    while (at >= 0 && at < size) {
        qsizetype start = at;
        qsizetype length = 0;
        switch (kind) {
        case Kind::TagOpening:
            length = tagOpening(text, at);
            break;
        case Kind::TagEnd:
            // The slash belongs to the match where it stands right before.
            if (at > 0 && text.at(at - 1) == u'/')
                --start;
            length = at + 1 - start;
            break;
        case Kind::DocumentType:
            length = documentType(text, at);
            break;
        case Kind::Entity:
            length = entity(text, at);
            break;
        case Kind::AttributeName:
        case Kind::None:
            return;
        }
        if (length > 0) {
            found(int(start), int(length));
            at = start + length;
        } else {
            ++at;
        }
        at = text.indexOf(QChar(first), at);
    }
}
