#pragma once

#include <QRegularExpression>
#include <QStringView>

#include <functional>

// Hand-written scans for the patterns of the HTML rules that find exactly the
// matches a global match of the pattern finds, without the cost of the engine
// and of a match object for each hit: on a page, nearly every line holds a tag.
// A pattern it does not know exactly is left to the engine.
class MarkupScanner
{
public:
    enum class Kind {
        None,
        TagOpening, // </?[\w:-]+
        TagEnd, // /?>
        AttributeName, // \b[\w:-]+=
        DocumentType, // <!DOCTYPE[^>]*>, case-insensitive
        Entity, // &(?:#\d+|#x[0-9A-Fa-f]+|[\w]+);
    };

    static Kind kindOf(const QRegularExpression &pattern);

    using MatchFound = std::function<void(int start, int length)>;
    static void forEachMatch(Kind kind, QStringView text, const MatchFound &found);
};
