#include "highlight/syntaxhighlighter.h"

#include <QBrush>
#include <QColor>
#include <QFont>

SyntaxHighlighter::SyntaxHighlighter(QTextDocument *parent)
    : QSyntaxHighlighter(parent)
{ }

SyntaxHighlighter::~SyntaxHighlighter() = default;

QTextCharFormat SyntaxHighlighter::makeFormat(const QString &colour, bool bold, bool italic)
{
    QTextCharFormat format;
    format.setForeground(QBrush(QColor::fromString(colour), Qt::SolidPattern));
    if (bold)
        format.setFontWeight(QFont::Bold);
    if (italic)
        format.setFontItalic(true);
    return format;
}

void SyntaxHighlighter::appendKeywordRules(QList<HighlightingRule> &rules,
                                           const QStringList &keywords,
                                           const QTextCharFormat &format)
{
    for (const QString &keyword : keywords)
        rules.append({QRegularExpression(QStringLiteral("\\b%1\\b").arg(keyword)), format});
}

void SyntaxHighlighter::setPlainRulePass(bool plain)
{
    plainRulePass = plain;
}

void SyntaxHighlighter::applyRules(const QString &text, int offset,
                                   const QList<HighlightingRule> &rules, RulePlan &plan)
{
    const auto apply = [this, offset](int start, int length, const QTextCharFormat &format) {
        setFormat(offset + start, length, format);
    };
    if (plainRulePass) {
        RulePlan::runEachRule(text, rules, apply);
        return;
    }
    // The rules never change after construction, so the plan made for the
    // first line serves every later one.
    if (!plan.isBuilt())
        plan.build(rules);
    plan.run(text, rules, apply);
}

void SyntaxHighlighter::highlightBlock(const QString &text)
{
    applyRules(text, 0, highlightingRules, rulePlan);
    if (multiLineCommentsEnabled)
        highlightMultiLineComments(text);
}

void SyntaxHighlighter::highlightMultiLineComments(const QString &text)
{
    setCurrentBlockState(0);
    int start = 0;
    if (previousBlockState() != 1) {
        if (!commentStartNeedsKnown) {
            commentStartNeeds = RulePlan::needsOf(commentStartExpression);
            commentStartNeedsKnown = true;
        }
        // Most lines hold no opening delimiter; this spares them the search.
        if (!RulePlan::mayMatch(text, commentStartNeeds))
            return;
        const QRegularExpressionMatch opening = commentStartExpression.match(text);
        if (!opening.hasMatch())
            return;
        start = opening.capturedStart();
    }
    for (;;) {
        const QRegularExpressionMatch closing = commentEndExpression.match(text, start);
        int length = 0;
        if (closing.hasMatch()) {
            length = closing.capturedEnd() - start;
        } else {
            setCurrentBlockState(1);
            length = text.size() - start;
        }
        setFormat(start, length, multiLineCommentFormat);
        if (!closing.hasMatch())
            return;
        // Delimiters that can match the empty string would otherwise find the
        // same empty comment at the same place forever: a comment that covers
        // nothing lets the search for the next one begin a character later.
        const int next = length > 0 ? start + length : start + 1;
        if (next > text.size())
            return;
        const QRegularExpressionMatch opening = commentStartExpression.match(text, next);
        if (!opening.hasMatch())
            return;
        start = opening.capturedStart();
    }
}
