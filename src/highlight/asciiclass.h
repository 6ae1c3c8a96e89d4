#pragma once

#include <QStringView>

// Character classes as the expression engine reads them without Unicode properties: \w, \d,
// \s and \b know ASCII characters only. The hand scans that stand in for the engine use these,
// so that they match exactly what it matches.
namespace AsciiClass {

constexpr bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

constexpr bool isWord(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || isDigit(c) || c == u'_';
}

constexpr bool isHexDigit(char16_t c)
{
    return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

constexpr bool isSpace(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// The end of the run of characters from `at` on that `belongs` takes.
template<typename Predicate>
qsizetype runEnd(QStringView text, qsizetype at, Predicate belongs)
{
    while (at < text.size() && belongs(text.at(at).unicode()))
        ++at;
    return at;
}

} // namespace AsciiClass
