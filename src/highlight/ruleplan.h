#pragma once

#include "highlight/codescanner.h"
#include "highlight/highlightingrule.h"
#include "highlight/markupscanner.h"
#include "highlight/patternneeds.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

// A way to run a rule list over a text with far fewer scans than there are rules
// that still colours every character as running each rule in list order would:
// consecutive whole-word rules of one format become one lookup of the text's
// words (such words never overlap), a string-literal rule becomes one scan that
// never looks at a character twice, and a rule is skipped when the text lacks
// what each of its matches needs (one of some characters, or a literal that
// every match holds, as PatternNeeds reads them). Built once from a rule list
// that never changes. MatchScanner finds the matches of the rules it runs.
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

    // The quote characters of a pattern made by RulePieces::quotedStringPattern,
    // or an empty string for any other pattern.
    static QString quotesOf(const QRegularExpression &pattern);

    using CharacterSet = PatternNeeds::CharacterSet;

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

    // The one text that the expression matches, when its pattern is nothing but
    // characters that stand for themselves (a "\\" before a punctuation mark
    // included) and it has no options; otherwise an empty string.
    static QString plainTextOf(const QRegularExpression &pattern);

private:
    struct Step
    {
        int rule = 0;
        int wordSet = -1;
        QString quotes;
        MarkupScanner::Kind markup = MarkupScanner::Kind::None;
        CodeScanner::Kind code = CodeScanner::Kind::None;
        Needs needs;
        // needs.characters one by one.
        QString neededCharacters;
    };

    // The first and the last characters of the words of one length in any word
    // set, one bit for each ASCII character: most words of a text are no rule's
    // word, and these tell nearly all of them apart without a lookup.
    struct WordEnds
    {
        quint64 first[2] = {0, 0};
        quint64 last[2] = {0, 0};
    };

    QList<Step> steps;
    QList<QSet<QStringView>> wordSets;
    QList<WordEnds> wordEnds;
    QStringList wordStorage;
    int shortestWord = 0;
    int longestWord = 0;
    bool built = false;
};
