#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringView>

#include <functional>

// The scans that find the matches of one highlighting rule in a line's text.
class MatchScanner
{
public:
    using MatchFound = std::function<void(int start, int length)>;

    // Every match of `pattern` in `text`, as a global match finds them, except
    // that where the engine gives up on a piece (it runs out of stack on a long
    // stretch) the search goes on after that piece's first character instead of
    // ending: the piece stays uncoloured, the rest of the text does not.
    static void forEachMatch(const QRegularExpression &pattern, const QString &text,
                             const MatchFound &found);

    // The matches of RulePieces::quotedStringPattern(quotes) in `text`, found in
    // one pass: the same as the engine's on valid UTF-16 text, at a cost that
    // grows with the length of the text alone, and without the engine's limit on
    // the length of a string.
    static void forEachQuotedString(const QString &text, QStringView quotes,
                                    const MatchFound &found);
};
