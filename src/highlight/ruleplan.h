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

    // The ASCII characters of which every match of `pattern` contains at least
    // one, in ascending order; empty when nothing certain can be said.
    static QString requiredCharacters(const QRegularExpression &pattern);

private:
    using CharacterSet = std::bitset<128>;

    struct Step
    {
        int rule = 0;
        int wordSet = -1;
        CharacterSet required;
    };

    static bool requiredSet(const QRegularExpression &pattern, CharacterSet &set);
    static void applyMatches(const HighlightingRule &rule, const QString &text,
                             const ApplyFormat &apply);
    void colourWords(const QString &text, const QSet<QStringView> &words,
                     const QTextCharFormat &format, const ApplyFormat &apply) const;

    QList<Step> steps;
    QList<QSet<QStringView>> wordSets;
    QStringList wordStorage;
    int shortestWord = 0;
    int longestWord = 0;
    bool built = false;
};
