#include "highlight/markupscanner.h"
#include "highlight/rulepieces.h"

#include "testsupport.h"

#include <QRandomGenerator>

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

using Matches = QList<std::pair<int, int>>;

Matches engineMatches(const QRegularExpression &pattern, const QString &text)
{
    Matches matches;
    QRegularExpressionMatchIterator it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        matches.append({int(match.capturedStart()), int(match.capturedLength())});
    }
    return matches;
}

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
    for (const HighlightingRule &rule : std::as_const(rules)) {
        if (MarkupScanner::kindOf(rule.pattern) != MarkupScanner::Kind::None)
            patterns.append(rule.pattern);
    }
    return patterns;
}

QString describe(const Matches &matches)
{
    QStringList parts;
    for (const auto &[start, length] : matches)
        parts << QStringLiteral("%1+%2").arg(start).arg(length);
    return parts.join(QLatin1Char(' '));
}

} // namespace

void TestMarkupScanner::everyHtmlRuleIsScanned()
{
    QList<HighlightingRule> rules;
    RulePieces::appendHtmlRules(rules, true);
    // All but the quoted strings, which have a scan of their own.
    QCOMPARE(scannedPatterns().size(), rules.size() - 1);
    QCOMPARE(MarkupScanner::kindOf(QRegularExpression(QStringLiteral("</?[\\w:-]+"),
                                                      QRegularExpression::CaseInsensitiveOption)),
             MarkupScanner::Kind::None);
    QCOMPARE(MarkupScanner::kindOf(QRegularExpression(QStringLiteral("/?>>"))),
             MarkupScanner::Kind::None);
}

void TestMarkupScanner::sameMatchesAsTheEngine_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("tags") << QStringLiteral("<a href=\"x\">t</a><br/><:x-y></ >< a>");
    QTest::newRow("slashes before the end") << QStringLiteral("//> /> >/>/ >> / >");
    QTest::newRow("attributes") << QStringLiteral("a=b -c= :d=e x:y-z= _= 9= ä= a b= =a= a-=");
    QTest::newRow("boundaries inside a name") << QStringLiteral("-a:b= --= :-x= a- -= ::=");
    QTest::newRow("entities") << QStringLiteral(
        "&amp; &#12; &#x1F; &#xZ; &#; &#12a; &x; &a_1; & ; &&amp;; &#x;");
    QTest::newRow("document types") << QStringLiteral(
        "<!DOCTYPE html> <!doctype x <!DocType> <!DOCTYP> <!DOCTYPE <!DOCTYPE a>b>");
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
    QVERIFY(found > 0);
}

void TestMarkupScanner::randomTextsMatchTheEngine()
{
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
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    const QByteArray context = "seed " + QByteArray::number(seed);
    const QList<QRegularExpression> patterns = scannedPatterns();
    for (int round = 0; round < 3000; ++round) {
        QString text;
        const int count = random.bounded(1, 40);
        for (int i = 0; i < count; ++i)
            text += pieces.at(random.bounded(pieces.size()));
        for (const QRegularExpression &pattern : patterns) {
            const QString scanned = describe(scannedMatches(pattern, text));
            const QString expected = describe(engineMatches(pattern, text));
            if (scanned != expected)
                QFAIL(qPrintable(QStringLiteral("%1, pattern %2, text \"%3\": %4 instead of %5")
                                     .arg(QString::fromLatin1(context), pattern.pattern(), text,
                                          scanned, expected)));
        }
    }
}

QUELLTOR_TEST_MAIN(TestMarkupScanner)
#include "tst_markupscanner.moc"
