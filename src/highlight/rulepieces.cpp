/*
 * Builds regular expressions and appends them with their formats to a caller's rule list, where a
 * later rule wins over an earlier one on shared characters.
 */
#include "highlight/rulepieces.h"

#include <QRegularExpression>

namespace RulePieces {

QString quotedStringPattern(QStringView quotes)
{
    QStringList alternatives;
    // RulePlan::quotesOf steps through the joined pattern by a fixed length, so each alternative
    // must begin with its quote and be equally long.
    for (QChar quote : quotes)
        alternatives << QStringLiteral("%1(?:[^%1\\\\]|\\\\.)*%1").arg(quote);
    return alternatives.join(QLatin1Char('|'));
}

void appendKeywordRules(QList<HighlightingRule> &rules, const QStringList &keywords,
                        HighlightStyle style)
{
    const QTextCharFormat format = formatOf(style);
    // Keywords go in unescaped; those made only of word characters let RulePlan use a word lookup
    // instead.
    for (const QString &keyword : keywords)
        rules.append({QRegularExpression(QStringLiteral("\\b%1\\b").arg(keyword)), format});
}

void appendHtmlRules(QList<HighlightingRule> &rules, bool withDocumentType)
{
    const QTextCharFormat tag = formatOf(HighlightStyle::Tag);
    rules.append({QRegularExpression(QStringLiteral("</?[\\w:-]+")), tag});
    rules.append({QRegularExpression(QStringLiteral("/?>")), tag});
    rules.append(
        {QRegularExpression(QStringLiteral("\\b[\\w:-]+=")), formatOf(HighlightStyle::Name)});
    // Follows the names so that in title="a=b" the inner a= ends up as string.
    rules.append(
        {QRegularExpression(quotedStringPattern(u"\"'")), formatOf(HighlightStyle::String)});
    if (withDocumentType)
        rules.append({QRegularExpression(QStringLiteral("<!DOCTYPE[^>]*>"),
                                         QRegularExpression::CaseInsensitiveOption),
                      formatOf(HighlightStyle::DocumentType)});
    // Comes last so that an entity inside a quoted value keeps its own format.
    rules.append({QRegularExpression(QStringLiteral("&(?:#\\d+|#x[0-9A-Fa-f]+|[\\w]+);")),
                  formatOf(HighlightStyle::Selector)});
}

} // namespace RulePieces
