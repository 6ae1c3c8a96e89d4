#include "highlight/htmlhighlighter.h"

HtmlHighlighter::HtmlHighlighter(QTextDocument *parent)
    : SyntaxHighlighter(parent)
{
    const QTextCharFormat tagFormat = makeFormat(QStringLiteral("#569CD6"));
    const QTextCharFormat attributeFormat = makeFormat(QStringLiteral("#9CDCFE"));
    const QTextCharFormat valueFormat = makeFormat(QStringLiteral("#CE9178"));
    const QTextCharFormat doctypeFormat = makeFormat(QStringLiteral("#808080"));
    const QTextCharFormat entityFormat = makeFormat(QStringLiteral("#D7BA7D"));
    const QTextCharFormat commentFormat = makeFormat(QStringLiteral("#6A9955"), false, true);

    highlightingRules.append({QRegularExpression(QStringLiteral("</?[\\w:-]+")), tagFormat});
    highlightingRules.append({QRegularExpression(QStringLiteral("/?>")), tagFormat});
    highlightingRules.append({QRegularExpression(QStringLiteral("\\b[\\w:-]+=")), attributeFormat});
    highlightingRules.append(
        {QRegularExpression(QStringLiteral("\"(?:[^\"\\\\]|\\\\.)*\"|'(?:[^'\\\\]|\\\\.)*'")),
         valueFormat});
    highlightingRules.append({QRegularExpression(QStringLiteral("<!DOCTYPE[^>]*>"),
                                                 QRegularExpression::CaseInsensitiveOption),
                              doctypeFormat});
    highlightingRules.append(
        {QRegularExpression(QStringLiteral("&(?:#\\d+|#x[0-9A-Fa-f]+|[\\w]+);")), entityFormat});

    multiLineCommentFormat = commentFormat;
    commentStartExpression = QRegularExpression(QStringLiteral("<!--"));
    commentEndExpression = QRegularExpression(QStringLiteral("-->"));
    multiLineCommentsEnabled = true;
}

HtmlHighlighter::~HtmlHighlighter() = default;

void HtmlHighlighter::highlightBlock(const QString &text)
{
    SyntaxHighlighter::highlightBlock(text);
}
