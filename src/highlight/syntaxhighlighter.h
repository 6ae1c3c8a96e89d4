#pragma once

#include "highlight/highlightingrule.h"
#include "highlight/ruleplan.h"

#include <QList>
#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

// Table-driven highlighter: an ordered rule list, later rules winning where
// matches overlap, and an optional multi-line comment carried by the block state.
class SyntaxHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT

public:
    explicit SyntaxHighlighter(QTextDocument *parent = nullptr);
    ~SyntaxHighlighter() override;

protected:
    void highlightBlock(const QString &text) override;

    // Colours `text`, which starts at `offset` in the current block, with `rules`.
    // The plan is built from the rules on first use and gives the same colours as
    // running every rule over the text in list order.
    void applyRules(const QString &text, int offset, const QList<HighlightingRule> &rules,
                    RulePlan &plan);

    // Makes applyRules run every rule over the text one after the other, the
    // reference the planned matching is checked against.
    void setPlainRulePass(bool plain);

    static QTextCharFormat makeFormat(const QString &colour, bool bold = false,
                                      bool italic = false);
    static void appendKeywordRules(QList<HighlightingRule> &rules, const QStringList &keywords,
                                   const QTextCharFormat &format);

    QList<HighlightingRule> highlightingRules;
    QRegularExpression commentStartExpression;
    QRegularExpression commentEndExpression;
    QTextCharFormat multiLineCommentFormat;
    bool multiLineCommentsEnabled = false;

private:
    void highlightMultiLineComments(const QString &text);

    RulePlan rulePlan;
    RulePlan::Needs commentStartNeeds;
    bool commentStartNeedsKnown = false;
    bool plainRulePass = false;
};
