#pragma once

#include "highlight/highlightingrule.h"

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
// words (such words never overlap), and a rule is skipped when the text lacks
// every character that each of its matches needs.
class RulePlan
{
public:
    using ApplyFormat = std::function<void(int start, int length, const QTextCharFormat &format)>;

    bool isBuilt() const { return built; }
    void build(const QList<HighlightingRule> &rules);
    void run(const QString &text, const QList<HighlightingRule> &rules,
             const ApplyFormat &apply) const;

    // Every rule over the whole text, one after the other: the reference.
    static void runEachRule(const QString &text, const QList<HighlightingRule> &rules,
                            const ApplyFormat &apply);

    using CharacterSet = std::bitset<128>;

    // The ASCII characters of which every match of `pattern` contains at least
    // one; empty when nothing certain can be said.
    static CharacterSet requiredSet(const QRegularExpression &pattern);
    static QString requiredCharacters(const QRegularExpression &pattern);

    // False only when `text` holds none of the `required` characters, so that an
    // expression needing them cannot match anywhere in it.
    static bool mayMatch(const QString &text, const CharacterSet &required);

private:
    struct Step
    {
        int rule = 0;
        int wordSet = -1;
        CharacterSet required;
    };

    static void applyMatches(const HighlightingRule &rule, const QString &text,
                             const ApplyFormat &apply);

    QList<Step> steps;
    QList<QSet<QStringView>> wordSets;
    QStringList wordStorage;
    int shortestWord = 0;
    int longestWord = 0;
    bool built = false;
};
