#pragma once

#include <QRegularExpression>
#include <QStringView>

#include <functional>

// Hand-written scans for the patterns of the C and C++ rules that the engine
// would otherwise run on nearly every line of a source file: the directive, the
// number and the line comment. Each finds exactly the matches a global match of
// its pattern finds in valid UTF-16 text; a pattern it does not know exactly is
// left to the engine.
class CodeScanner
{
public:
    enum class Kind {
        None,
        Directive, // ^\s*#\s*\w+
        Number, // \b(0[xX][0-9A-Fa-f]+[uUlL]*|[0-9]+\.?[0-9]*([eE][+-]?[0-9]+)?[fFlLuU]*)\b
        LineComment, // //[^\n]*
    };

    static Kind kindOf(const QRegularExpression &pattern);

    using MatchFound = std::function<void(int start, int length)>;

    // False, having found nothing, where the scan would have to try what the
    // engine tries after its first way through a match fails (a number that a
    // letter follows, as in "2nd"): such a text is left to the engine.
    static bool forEachMatch(Kind kind, QStringView text, const MatchFound &found);
};
