/*
 * Computes counts and indentation strings from one line's text and the tab settings. No state is
 * kept between calls. The width copiedWidth measures is what copiedIndent turns back into
 * characters.
 */
#include "editor/indentation.h"

namespace Indentation {

int spacesToNextStop(int column, int tabSize)
{
    if (tabSize < 1)
        return 0;
    // At tab size 4, column 6 gives 2 and column 8 gives 4.
    return tabSize - column % tabSize;
}

QString level(int tabSize, bool useSpaces)
{
    if (!useSpaces)
        return QStringLiteral("\t");
    return QString(qMax(tabSize, 0), QLatin1Char(' '));
}

int unindentCount(QStringView line, int tabSize, bool useSpaces)
{
    if (!useSpaces)
        return !line.isEmpty() && line.front() == QLatin1Char('\t') ? 1 : 0;
    int count = 0;
    while (count < tabSize && count < line.size() && line.at(count) == QLatin1Char(' '))
        ++count;
    return count;
}

int backspaceCount(QStringView leftOfCursor, int tabSize)
{
    if (leftOfCursor.isEmpty() || tabSize < 1)
        return 0;
    for (const QChar ch : leftOfCursor) {
        if (!ch.isSpace())
            return 0;
    }
    // Subtracting 1 first lets a full level count whole: at tab size 4, 8 characters give 4 and 5
    // give 1.
    return int((leftOfCursor.size() - 1) % tabSize) + 1;
}

int copiedWidth(QStringView line, int tabSize, int limit)
{
    // A tab size below 1 makes tabs count as nothing rather than as a negative width.
    const int tabWidth = qMax(tabSize, 0);
    int width = 0;
    // The limit is tested before each character, so a tab can overshoot it: two tabs of 4 give 8
    // for limit 6.
    for (qsizetype i = 0; i < line.size() && width < limit; ++i) {
        if (line.at(i) == QLatin1Char(' '))
            ++width;
        else if (line.at(i) == QLatin1Char('\t'))
            width += tabWidth;
        else
            break;
    }
    return width;
}

QString copiedIndent(int width, int tabSize, bool useSpaces)
{
    if (width < 1)
        return QString();
    if (useSpaces)
        return QString(width, QLatin1Char(' '));
    // Without a tab size the indentation cannot be expressed in tabs.
    if (tabSize < 1)
        return QString();
    // The remainder is dropped: width 10 at tab size 4 gives two tabs.
    return QString(width / tabSize, QLatin1Char('\t'));
}

} // namespace Indentation
