#pragma once

#include "highlight/highlightingrule.h"
#include "highlight/markupscanner.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <bitset>
#include <functional>

// A way to run a rule list over a text with far fewer scans than there are rules
// that still colours every character as running each rule in list order would:
// consecutive whole-word rules of one format become one lookup of the text's
// words (such words never overlap), a string-literal rule becomes one scan that
// never looks at a character twice, and a rule is skipped when the text lacks
// what each of its matches needs (one of some characters, or the literal the
// match begins with). Built once from a rule list that never changes.
class RulePlan
{
public:
    using ApplyFormat = std::function<void(int start, int length, const QTextCharFormat &format)>;

    bool isBuilt() const { return built; }
    void build(const QList<HighlightingRule> &rules);
    void run(const QString &text, const QList<HighlightingRule> &rules,
             const ApplyFormat &apply) const;

    // Every rule over the whole text, one after the other, through the regular
    // expression engine alone: the reference, sharing none of the shortcuts.
    static void runEachRule(const QString &text, const QList<HighlightingRule> &rules,
                            const ApplyFormat &apply);

    using MatchFound = std::function<void(int start, int length)>;

    // Every match of `pattern` in `text`, as a global match finds them, except
    // that where the engine gives up on a piece (it runs out of stack on a long
    // stretch) the search goes on after that piece's first character instead of
    // ending: the piece stays uncoloured, the rest of the text does not.
    static void forEachMatch(const QRegularExpression &pattern, const QString &text,
                             const MatchFound &found);

    // The quote characters of a pattern made by RulePieces::quotedStringPattern,
    // or an empty string for any other pattern.
    static QString quotesOf(const QRegularExpression &pattern);

    // The matches of quotedStringPattern(quotes) in `text`, found in one pass: the
    // same as the engine's on valid UTF-16 text, at a cost that grows with the
    // length of the text alone, and without the engine's limit on the length
    // of a string.
    static void forEachQuotedString(const QString &text, QStringView quotes,
                                    const MatchFound &found);

    using CharacterSet = std::bitset<128>;

    // What every match of an expression needs of the text: at least one of
    // `characters` (ASCII), and `literal` as it stands; either is empty when
    // nothing certain can be said.
    struct Needs
    {
        CharacterSet characters;
        QString literal;
    };

    static Needs needsOf(const QRegularExpression &pattern);
    // needsOf(pattern).characters in ascending order.
    static QString requiredCharacters(const QRegularExpression &pattern);

    // False only when `text` lacks what the expression needs, so that it cannot
    // match anywhere in it.
    static bool mayMatch(const QString &text, const Needs &needs);

private:
    struct Step
    {
        int rule = 0;
        int wordSet = -1;
        QString quotes;
        MarkupScanner::Kind markup = MarkupScanner::Kind::None;
        Needs needs;
    };

    QList<Step> steps;
    QList<QSet<QStringView>> wordSets;
    QStringList wordStorage;
    int shortestWord = 0;
    int longestWord = 0;
    bool built = false;
};
