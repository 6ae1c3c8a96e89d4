#pragma once

#include "highlight/highlightingrule.h"
#include "highlight/highlightstyle.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// Rule pieces that several highlighters share, written once.
namespace RulePieces {

// A string literal on one line, opened and closed by one of `quotes` and with
// backslash escapes: for each quote q in turn, q(?:[^q\\]|\\.)*q, the
// alternatives joined by "|".
QString quotedStringPattern(QStringView quotes);

// One whole-word rule per keyword, in list order, all in one style.
void appendKeywordRules(QList<HighlightingRule> &rules, const QStringList &keywords,
                        HighlightStyle style);

// The rules of an HTML page in their order: tag openings, tag ends, attribute names,
// quoted values, the document type declaration where asked for, and entities.
void appendHtmlRules(QList<HighlightingRule> &rules, bool withDocumentType);

} // namespace RulePieces
