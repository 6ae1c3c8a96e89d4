/*
 * Runs CodeScanner and QRegularExpression over the same texts and fails on the first difference in
 * start or length. The patterns are taken from CppHighlighter's own rules, so the tests compare
 * what the highlighter really uses. Fixed rows also state how many matches there are and whether a
 * scan hands the text back; random texts then search for differences that no row lists. Both go
 * through scannedMatches(), which falls back to the engine when a scan declines.
 */
#include "highlight/codescanner.h"
#include "highlight/cpphighlighter.h"

#include "highlighttestsupport.h"
#include "scannertestsupport.h"
#include "testsupport.h"

// The hand-written scans of the C and C++ rules find what the engine finds, match
// for match, on texts made of the pieces where the patterns can go wrong; where
// a scan leaves a text to the engine, it reports nothing of its own.
class TestCodeScanner : public QObject
{
    Q_OBJECT

private slots:
    void theRulesAreScanned();
    void sameMatchesAsTheEngine_data();
    void sameMatchesAsTheEngine();
    void randomTextsMatchTheEngine();
};

namespace {

// The scan's matches, or the engine's where the scan leaves the text to it, as
// the planned matching does; `leftToEngine` tells which.
Matches scannedMatches(const QRegularExpression &pattern, const QString &text,
                       bool *leftToEngine = nullptr)
{
    Matches matches;
    // The return value tells whether the scan took the text on, and the callback receives its
    // matches one by one, in the order they are reported.
    const bool scanned = CodeScanner::forEachMatch(CodeScanner::kindOf(pattern), text,
                                                   [&matches](int start, int length) {
                                                       matches.append({start, length});
                                                   });
    if (leftToEngine)
        *leftToEngine = !scanned;
    if (!scanned) {
        // A scan that declines must do so before reporting a match, or a caller falling back to
        // the engine would get those matches twice. The pair -1, -1 is no match the engine can
        // give, so returning it makes the comparison fail.
        if (!matches.isEmpty())
            return {{-1, -1}};
        return engineMatches(pattern, text);
    }
    return matches;
}

QList<QRegularExpression> scannedPatterns()
{
    QList<QRegularExpression> patterns;
    for (const HighlightingRule &rule : RulesOf<CppHighlighter>().rules()) {
        // Rules without a hand scan are skipped, since there would be nothing to compare with the
        // engine.
        if (CodeScanner::kindOf(rule.pattern) != CodeScanner::Kind::None)
            patterns.append(rule.pattern);
    }
    return patterns;
}

} // namespace

void TestCodeScanner::theRulesAreScanned()
{
    // The other tests loop over this list. Without the fixed count, a rule that kindOf() stopped
    // recognising would drop out unnoticed, and the random test would pass even on an empty list.
    QCOMPARE(scannedPatterns().size(), 3);
    // With MultilineOption the ^ also matches after every newline, which changes the result for
    // texts of several lines.
    QCOMPARE(CodeScanner::kindOf(QRegularExpression(QStringLiteral("^\\s*#\\s*\\w+"),
                                                    QRegularExpression::MultilineOption)),
             CodeScanner::Kind::None);
    // This pattern needs a character after the slashes, so a bare // at the end of a line is no
    // match for it.
    QCOMPARE(CodeScanner::kindOf(QRegularExpression(QStringLiteral("//[^\n]+"))),
             CodeScanner::Kind::None);
    // This one knows neither exponents nor suffixes nor hexadecimal digits.
    QCOMPARE(CodeScanner::kindOf(QRegularExpression(QStringLiteral("\\b\\d+\\.?\\d*\\b"))),
             CodeScanner::Kind::None);
}

void TestCodeScanner::sameMatchesAsTheEngine_data()
{
    // The count covers all scanned patterns together: the first row has 2, one for #include and
    // one for the line comment.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("matches");
    QTest::addColumn<bool>("leftToEngine");

    QTest::newRow("directive") << QStringLiteral("#include \"a.h\" // x") << 2 << false;
    QTest::newRow("directive after blanks") << QStringLiteral(" \t#  define X 1") << 2 << false;
    QTest::newRow("blanks of every kind") << QStringLiteral("\v\f\r#\v\f\rif") << 1 << false;
    QTest::newRow("no directive word") << QStringLiteral("  # (x) 0x10") << 1 << false;
    QTest::newRow("hash later on the line") << QStringLiteral("x # define") << 0 << false;
    // The single match is the number 1; the non-breaking space does not count as a blank, so the
    // hash is not first on its line.
    QTest::newRow("non-breaking space before the hash")
        << QStringLiteral("\u00a0#define 1") << 1 << false;
    QTest::newRow("numbers") << QStringLiteral("0x1Fu 42 3.14 1e10 2.5e-3f 7UL 1.f 010") << 8
                             << false;
    QTest::newRow("digits inside words") << QStringLiteral("x86 a1 _2 u8_3 3_") << 0 << false;
    // The 8 are one match each in 1.x, .5, a.5, 1.e5, 1.e+ and 2.E-7L, and two in 1..2.
    QTest::newRow("fractions and dots")
        << QStringLiteral("1.x 1..2 .5 a.5 1.e5 1.e+ 2.E-7L") << 8 << true;
    QTest::newRow("a dot that ends a number") << QStringLiteral("1.x (2.) 3.;") << 3 << true;
    QTest::newRow("exponents without digits")
        << QStringLiteral("1e 1e+ 1E- 1e+x 1e5e5") << 0 << false;
    // 0XaBcUl is one match and 0x1.5 gives two, 0x1 and 5; the others end in letters that leave no
    // word boundary.
    QTest::newRow("hexadecimal") << QStringLiteral("0x 0xg 0XaBcUl 0x1.5 0x1p3 0x1Fz") << 3
                                 << false;
    QTest::newRow("letters after a number")
        << QStringLiteral("2nd 64bit 10ms 1uf 1lu") << 2 << false;
    // Letters outside ASCII do not join a number to a word, so 1, 1, 2 and 3 match, while the
    // superscript two is no digit.
    QTest::newRow("number beside non-ASCII characters")
        << QStringLiteral("ä1 1ä 😀2 3😀 \u00b2") << 4 << false;
    QTest::newRow("line comments") << QStringLiteral("a // b // c\nd // e") << 2 << false;
    QTest::newRow("slashes") << QStringLiteral("/ /// / /") << 1 << false;
}

void TestCodeScanner::sameMatchesAsTheEngine()
{
    QFETCH(QString, text);
    QFETCH(int, matches);
    QFETCH(bool, leftToEngine);
    int found = 0;
    bool anyLeft = false;
    for (const QRegularExpression &pattern : scannedPatterns()) {
        const Matches expected = engineMatches(pattern, text);
        // Counting the engine's matches checks the patterns themselves: a rule changed by mistake
        // would alter scan and engine alike, and only the count would show it.
        found += int(expected.size());
        bool left = false;
        QCOMPARE(describe(scannedMatches(pattern, text, &left)), describe(expected));
        anyLeft = anyLeft || left;
    }
    QCOMPARE(found, matches);
    // One declining scan is enough for true, whichever pattern it belongs to.
    QCOMPARE(anyLeft, leftToEngine);
}

void TestCodeScanner::randomTextsMatchTheEngine()
{
    // Single characters let the random texts build half-finished numbers, comments and directives.
    // The emoji takes two QChars, so a scan that miscounts positions shows up too.
    const QStringList pieces = {
        QStringLiteral("0"),  QStringLiteral("1"),  QStringLiteral("9"), QStringLiteral("x"),
        QStringLiteral("X"),  QStringLiteral("a"),  QStringLiteral("F"), QStringLiteral("e"),
        QStringLiteral("E"),  QStringLiteral("u"),  QStringLiteral("L"), QStringLiteral("f"),
        QStringLiteral("g"),  QStringLiteral("_"),  QStringLiteral("."), QStringLiteral("+"),
        QStringLiteral("-"),  QStringLiteral("#"),  QStringLiteral("/"), QStringLiteral(" "),
        QStringLiteral("\t"), QStringLiteral("\n"), QStringLiteral("ä"), QStringLiteral("😀"),
    };
    // The lambda is needed because scannedMatches() has a third parameter, and its default value
    // is lost when the function is passed as an argument. Texts have 1 to 29 pieces, as the upper
    // bound is exclusive.
    const QString difference
        = firstDifferenceOnRandomTexts(pieces, 5000, 30, scannedPatterns(),
                                       [](const QRegularExpression &pattern, const QString &text) {
                                           return scannedMatches(pattern, text);
                                       });
    if (!difference.isEmpty())
        QFAIL(qPrintable(difference));
}

QUELLTOR_TEST_MAIN(TestCodeScanner)
#include "tst_codescanner.moc"
