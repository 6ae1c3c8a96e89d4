#include "highlight/syntaxhighlighter.h"

SyntaxHighlighter::SyntaxHighlighter(QTextDocument *parent)
    : QSyntaxHighlighter(parent)
{ }

SyntaxHighlighter::~SyntaxHighlighter() = default;

void SyntaxHighlighter::setReferencePass(bool reference)
{
    referencePass = reference;
}

void SyntaxHighlighter::colour(int start, int length, const QTextCharFormat &format)
{
    if (start >= colouredEnd)
        return;
    setFormat(start, qMin(length, colouredEnd - start), format);
}

void SyntaxHighlighter::applyRules(const QString &text, int offset,
                                   const QList<HighlightingRule> &rules, RulePlan &plan)
{
    if (offset >= colouredEnd)
        return;
    const QString coloured
        = offset + text.size() > colouredEnd ? text.left(colouredEnd - offset) : text;
    const auto apply = [this, offset](int start, int length, const QTextCharFormat &format) {
        setFormat(offset + start, length, format);
    };
    if (referencePass) {
        RulePlan::runEachRule(coloured, rules, apply);
        return;
    }
    // The rules never change after construction, so the plan made for the
    // first line serves every later one.
    if (!plan.isBuilt())
        plan.build(rules);
    plan.run(coloured, rules, apply);
}

void SyntaxHighlighter::highlightBlock(const QString &text)
{
    colouredEnd = int(qMin(text.size(), qsizetype(colouredLineLength)));
    // A character cut in half would make the coloured part invalid text, in which
    // the engine finds nothing at all.
    if (colouredEnd < text.size() && colouredEnd > 0 && text.at(colouredEnd - 1).isHighSurrogate()
        && text.at(colouredEnd).isLowSurrogate())
        --colouredEnd;
    applyRules(text, 0, highlightingRules, rulePlan);
    if (multiLineCommentsEnabled)
        highlightMultiLineComments(text);
}

void SyntaxHighlighter::highlightMultiLineComments(const QString &text)
{
    setCurrentBlockState(NothingOpen);
    int start = 0;
    if (previousBlockState() != InsideComment) {
        if (!commentStartNeedsKnown) {
            commentStartNeeds = RulePlan::needsOf(commentStartExpression);
            commentStartNeedsKnown = true;
        }
        // Most lines hold no opening delimiter; this spares them the search.
        if (!referencePass && !RulePlan::mayMatch(text, commentStartNeeds))
            return;
        const QRegularExpressionMatch opening = commentStartExpression.match(text);
        if (!opening.hasMatch())
            return;
        start = int(opening.capturedStart());
    }
    for (;;) {
        const QRegularExpressionMatch closing = commentEndExpression.match(text, start);
        int length = 0;
        if (closing.hasMatch()) {
            length = int(closing.capturedEnd()) - start;
        } else {
            setCurrentBlockState(InsideComment);
            length = int(text.size()) - start;
        }
        colour(start, length, multiLineCommentFormat);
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
        start = int(opening.capturedStart());
    }
}
