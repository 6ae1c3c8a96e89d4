/*
 * Compares MarkupScanner with QRegularExpression on the patterns of the HTML rules, first on
 * chosen texts and then on random ones. No expected matches are written down: the engine's answer
 * is the measure. scannedPatterns() supplies the rules that have a scan, and a separate test makes
 * sure that none has silently dropped out of that list.
 */
#include "highlight/markupscanner.h"
#include "highlight/rulepieces.h"

#include "scannertestsupport.h"
#include "testsupport.h"

// The hand-written scans of the HTML rules find what the engine finds, match for
// match, on texts made of the pieces where the patterns can go wrong.
class TestMarkupScanner : public QObject
{
    Q_OBJECT

private slots:
    void everyHtmlRuleIsScanned();
    void sameMatchesAsTheEngine_data();
    void sameMatchesAsTheEngine();
    void randomTextsMatchTheEngine();
};

namespace {

// Nothing falls back to the engine here, so a match that the scan does not report appears as a
// difference.
Matches scannedMatches(const QRegularExpression &pattern, const QString &text)
{
    Matches matches;
    MarkupScanner::forEachMatch(MarkupScanner::kindOf(pattern), text,
                                [&matches](int start, int length) {
                                    matches.append({start, length});
                                });
    return matches;
}

QList<QRegularExpression> scannedPatterns()
{
    QList<HighlightingRule> rules;
    RulePieces::appendHtmlRules(rules, true);
    QList<QRegularExpression> patterns;
    // as_const keeps the loop from detaching the list, which would copy it if it were shared.
    for (const HighlightingRule &rule : std::as_const(rules)) {
        if (MarkupScanner::kindOf(rule.pattern) != MarkupScanner::Kind::None)
            patterns.append(rule.pattern);
    }
    return patterns;
}

} // namespace

void TestMarkupScanner::everyHtmlRuleIsScanned()
{
    QList<HighlightingRule> rules;
    RulePieces::appendHtmlRules(rules, true);
    // All but the quoted strings, which have a scan of their own.
    QCOMPARE(scannedPatterns().size(), rules.size() - 1);
    // The option alone must be enough to refuse a scan, since kindOf() has to look at more than
    // the pattern's text.
    QCOMPARE(MarkupScanner::kindOf(QRegularExpression(QStringLiteral("</?[\\w:-]+"),
                                                      QRegularExpression::CaseInsensitiveOption)),
             MarkupScanner::Kind::None);
    // A second > makes this a different pattern, so a scan for a similar one must not be chosen.
    QCOMPARE(MarkupScanner::kindOf(QRegularExpression(QStringLiteral("/?>>"))),
             MarkupScanner::Kind::None);
}

void TestMarkupScanner::sameMatchesAsTheEngine_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("tags") << QStringLiteral("<a href=\"x\">t</a><br/><:x-y></ >< a>");
    QTest::newRow("slashes before the end") << QStringLiteral("//> /> >/>/ >> / >");
    QTest::newRow("attributes") << QStringLiteral("a=b -c= :d=e x:y-z= _= 9= ä= a b= =a= a-=");
    // Colon and hyphen are not word characters, so word boundaries fall inside a name such as -a:b
    // and not only at its ends.
    QTest::newRow("boundaries inside a name") << QStringLiteral("-a:b= --= :-x= a- -= ::=");
    // Complete entities stand beside broken ones: no digits in &#; and &#x;, a wrong digit in
    // &#xZ;, a blank in place of a name, and a doubled ampersand.
    QTest::newRow("entities") << QStringLiteral(
        "&amp; &#12; &#x1F; &#xZ; &#; &#12a; &x; &a_1; & ; &&amp;; &#x;");
    QTest::newRow("document types") << QStringLiteral(
        "<!DOCTYPE html> <!doctype x <!DocType> <!DOCTYP> <!DOCTYPE <!DOCTYPE a>b>");
    // The emoji takes two QChars and the engine counts positions in QChars, so the scan has to
    // count in the same way.
    QTest::newRow("characters beyond 16 bits") << QStringLiteral("<😀a=&😀; <a😀=😀> 😀/>");
}

void TestMarkupScanner::sameMatchesAsTheEngine()
{
    QFETCH(QString, text);
    int found = 0;
    for (const QRegularExpression &pattern : scannedPatterns()) {
        const Matches expected = engineMatches(pattern, text);
        found += int(expected.size());
        QCOMPARE(describe(scannedMatches(pattern, text)), describe(expected));
    }
    // If no pattern matched, every comparison above would be between two empty strings and the row
    // would prove nothing.
    QVERIFY(found > 0);
}

void TestMarkupScanner::randomTextsMatchTheEngine()
{
    // The document type comes as whole words because the single letters could not spell it;
    // doctype lacks its exclamation mark, so both complete and broken forms arise.
    const QStringList pieces = {
        QStringLiteral("<"),        QStringLiteral(">"),       QStringLiteral("/"),
        QStringLiteral("="),        QStringLiteral("&"),       QStringLiteral("#"),
        QStringLiteral(";"),        QStringLiteral("x"),       QStringLiteral("X"),
        QStringLiteral("a"),        QStringLiteral("F"),       QStringLiteral("g"),
        QStringLiteral("1"),        QStringLiteral("_"),       QStringLiteral(":"),
        QStringLiteral("-"),        QStringLiteral(" "),       QStringLiteral("!"),
        QStringLiteral("!DOCTYPE"), QStringLiteral("doctype"), QStringLiteral("ä"),
        QStringLiteral("😀"),        QStringLiteral("\t"),
    };
    // Each of the 3000 texts has 1 to 39 pieces. A failure message names the seed, the pattern and
    // the text, so the case can be added as a fixed row.
    const QString difference
        = firstDifferenceOnRandomTexts(pieces, 3000, 40, scannedPatterns(), scannedMatches);
    if (!difference.isEmpty())
        QFAIL(qPrintable(difference));
}

QUELLTOR_TEST_MAIN(TestMarkupScanner)
#include "tst_markupscanner.moc"
