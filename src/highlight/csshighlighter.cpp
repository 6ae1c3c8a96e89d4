/*
 * Describes CSS to the base class as a list of single-line expressions plus the delimiters of
 * block comments, all set up in the constructor. highlightBlock then hands each line to the base
 * unchanged.
 */
#include "highlight/csshighlighter.h"

#include "highlight/rulepieces.h"

CssHighlighter::CssHighlighter(QTextDocument *parent)
    : SyntaxHighlighter(parent)
{
    const QTextCharFormat selectorFormat = formatOf(HighlightStyle::Selector);

    // The lookahead requires a comma or brace without taking it: `.card, h1 {` gives `.card` and
    // `h1 `.
    highlightingRules.append(
        {QRegularExpression(QStringLiteral("[.#]?[\\w-]+\\s*(?=\\s*[,{])")), selectorFormat});
    highlightingRules.append({QRegularExpression(QStringLiteral(":{1,2}[\\w-]+")), selectorFormat});
    // The colon is looked at but not taken, so `margin-top: 0` colours `margin-top` alone.
    highlightingRules.append(
        {QRegularExpression(QStringLiteral("[\\w-]+\\s*(?=:)")), formatOf(HighlightStyle::Name)});
    // Accepts three to eight digits; the word boundary rejects a ninth instead of colouring the
    // first eight.
    highlightingRules.append({QRegularExpression(QStringLiteral("#[0-9A-Fa-f]{3,8}\\b")),
                              formatOf(HighlightStyle::String)});
    highlightingRules.append(
        {QRegularExpression(QStringLiteral("\\b\\d+\\.?\\d*(px|em|rem|%|vh|vw|pt|cm|mm|s|ms)?\\b")),
         formatOf(HighlightStyle::Number)});
    highlightingRules.append({QRegularExpression(RulePieces::quotedStringPattern(u"\"'")),
                              formatOf(HighlightStyle::String)});
    highlightingRules.append(
        {QRegularExpression(QStringLiteral("!important")), formatOf(HighlightStyle::Important)});
    highlightingRules.append(
        {QRegularExpression(QStringLiteral("@[\\w-]+")), formatOf(HighlightStyle::Directive)});

    multiLineCommentFormat = formatOf(HighlightStyle::Comment);
    commentStartExpression = QRegularExpression(QStringLiteral("/\\*"));
    commentEndExpression = QRegularExpression(QStringLiteral("\\*/"));
    multiLineCommentsEnabled = true;
}

CssHighlighter::~CssHighlighter() = default;

void CssHighlighter::highlightBlock(const QString &text)
{
    SyntaxHighlighter::highlightBlock(text);
}
