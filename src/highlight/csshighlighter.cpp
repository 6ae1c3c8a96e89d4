#include "highlight/csshighlighter.h"

CssHighlighter::CssHighlighter(QTextDocument *parent)
    : SyntaxHighlighter(parent)
{
    const QTextCharFormat selectorFormat = makeFormat(QStringLiteral("#D7BA7D"));
    const QTextCharFormat propertyFormat = makeFormat(QStringLiteral("#9CDCFE"));
    const QTextCharFormat colourFormat = makeFormat(QStringLiteral("#CE9178"));
    const QTextCharFormat numberFormat = makeFormat(QStringLiteral("#B5CEA8"));
    const QTextCharFormat stringFormat = makeFormat(QStringLiteral("#CE9178"));
    const QTextCharFormat importantFormat = makeFormat(QStringLiteral("#F44747"), true);
    const QTextCharFormat atRuleFormat = makeFormat(QStringLiteral("#C586C0"));
    const QTextCharFormat commentFormat = makeFormat(QStringLiteral("#6A9955"), false, true);

    highlightingRules.append(
        {QRegularExpression(QStringLiteral("[.#]?[\\w-]+\\s*(?=\\s*[,{])")), selectorFormat});
    highlightingRules.append({QRegularExpression(QStringLiteral(":{1,2}[\\w-]+")), selectorFormat});
    highlightingRules.append(
        {QRegularExpression(QStringLiteral("[\\w-]+\\s*(?=:)")), propertyFormat});
    highlightingRules.append(
        {QRegularExpression(QStringLiteral("#[0-9A-Fa-f]{3,8}\\b")), colourFormat});
    highlightingRules.append(
        {QRegularExpression(QStringLiteral("\\b\\d+\\.?\\d*(px|em|rem|%|vh|vw|pt|cm|mm|s|ms)?\\b")),
         numberFormat});
    highlightingRules.append(
        {QRegularExpression(QStringLiteral("\"(?:[^\"\\\\]|\\\\.)*\"|'(?:[^'\\\\]|\\\\.)*'")),
         stringFormat});
    highlightingRules.append({QRegularExpression(QStringLiteral("!important")), importantFormat});
    highlightingRules.append({QRegularExpression(QStringLiteral("@[\\w-]+")), atRuleFormat});

    multiLineCommentFormat = commentFormat;
    commentStartExpression = QRegularExpression(QStringLiteral("/\\*"));
    commentEndExpression = QRegularExpression(QStringLiteral("\\*/"));
    multiLineCommentsEnabled = true;
}

CssHighlighter::~CssHighlighter() = default;

void CssHighlighter::highlightBlock(const QString &text)
{
    SyntaxHighlighter::highlightBlock(text);
}
