/*
 * Sets up the shared HTML rules and the comment delimiters in the constructor; the base class does
 * the colouring, and carries a comment over to the lines after it.
 */
#include "highlight/htmlhighlighter.h"

#include "highlight/rulepieces.h"

HtmlHighlighter::HtmlHighlighter(QTextDocument *parent)
    : SyntaxHighlighter(parent)
{
    RulePieces::appendHtmlRules(highlightingRules, true);

    multiLineCommentFormat = formatOf(HighlightStyle::Comment);
    commentStartExpression = QRegularExpression(QStringLiteral("<!--"));
    commentEndExpression = QRegularExpression(QStringLiteral("-->"));
    multiLineCommentsEnabled = true;
}

HtmlHighlighter::~HtmlHighlighter() = default;

void HtmlHighlighter::highlightBlock(const QString &text)
{
    SyntaxHighlighter::highlightBlock(text);
}
