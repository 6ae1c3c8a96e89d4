/*
 * Checks a byte search for a fixed needle from three sides. Random haystacks compare find with a
 * position-by-position scan, a fixed text pins the offsets at which findCasePartner reports the
 * non-ASCII letters that fold to k and s, and a table shows which bytes forSearch takes from a
 * search term, or that it gives no finder. Both search methods take a begin and an end pointer and
 * return end when they find nothing.
 */
#include "search/literalfinder.h"

#include "testsupport.h"

#include <QRandomGenerator>

class TestLiteralFinder : public QObject
{
    Q_OBJECT

private slots:
    void findsTheNeedleAsANaiveScanDoes();
    void findsCasePartnersOfKAndS();
    void searchesWithoutBytesGetNoFinder_data();
    void searchesWithoutBytesGetNoFinder();
};

void TestLiteralFinder::findsTheNeedleAsANaiveScanDoes()
{
    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("seed %u", seed); // a failure repeats with this seed in the generator below
    QRandomGenerator generator(seed);
    // So few distinct bytes make hits and near misses frequent, while E2 and 80 put bytes outside
    // ASCII between them.
    const char alphabet[] = "abAB_\n\xE2\x80";
    for (int round = 0; round < 2000; ++round) {
        QByteArray haystack;
        const int size = int(generator.bounded(200));
        // The size of the array includes the literal's terminating zero, which the minus one keeps
        // out of the haystack.
        for (int i = 0; i < size; ++i)
            haystack += alphabet[generator.bounded(int(sizeof alphabet - 1))];
        QByteArray needle;
        const int length = int(generator.bounded(1, 5));
        for (int i = 0; i < length; ++i)
            needle += "abAB_"[generator.bounded(5)];
        const bool foldCase = generator.bounded(2);
        // With foldCase the finder is given a needle already in lower case, so the scan below has
        // to fold only the haystack.
        const QByteArray stored = foldCase ? needle.toLower() : needle;
        const LiteralFinder finder(stored, foldCase);
        const char *begin = haystack.constData();
        const char *end = begin + haystack.size();
        const int from = haystack.isEmpty() ? 0 : int(generator.bounded(haystack.size()));
        qsizetype expected = -1;
        // A needle longer than what is left of the haystack leaves expected at -1, the value that
        // a returned end pointer is turned into below.
        for (qsizetype i = from; i + length <= haystack.size() && expected < 0; ++i) {
            const QByteArray here = haystack.mid(i, length);
            if ((foldCase ? here.toLower() : here) == stored)
                expected = i;
        }
        const char *found = finder.find(begin + from, end);
        QCOMPARE(found == end ? -1 : found - begin, expected);
    }
}

void TestLiteralFinder::findsCasePartnersOfKAndS()
{
    // The Kelvin sign takes up bytes 2 to 4 and the long s bytes 8 and 9.
    const QByteArray text = "x \xE2\x84\xAA y \xC5\xBF z";
    const char *begin = text.constData();
    const char *end = begin + text.size();
    // One letter with a partner is enough: the sign at 2 is reported although no b follows it.
    const LiteralFinder kelvin("kb", true);
    QCOMPARE(kelvin.findCasePartner(begin, end) - begin, 2);
    const LiteralFinder longS("s", true);
    QCOMPARE(longS.findCasePartner(begin, end) - begin, 8);
    // The search starts inside the Kelvin sign, whose last two bytes alone are no partner, so the
    // next one is at 8.
    const LiteralFinder both("sk", true);
    QCOMPARE(both.findCasePartner(begin + 3, end) - begin, 8);
    const LiteralFinder exact("k", false);
    QVERIFY(exact.findCasePartner(begin, end) == end);
}

void TestLiteralFinder::searchesWithoutBytesGetNoFinder_data()
{
    QTest::addColumn<QString>("term");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<bool>("useRegex");
    QTest::addColumn<QByteArray>("needle"); // empty: no finder

    QTest::newRow("literal, any case") << "PM_Resume" << false << false << QByteArray("pm_resume");
    QTest::newRow("non-ASCII, exact case") << "äb" << true << false
                                           << QByteArray("\xC3\xA4"
                                                         "b");
    // Of the runs x and bc on either side of the umlaut, the longer one becomes the needle.
    QTest::newRow("non-ASCII, any case: the ASCII part")
        << "xäbc" << false << false << QByteArray("bc");
    QTest::newRow("replacement character splits the run")
        << "ab\uFFFDcde" << true << false << QByteArray("cde");
    QTest::newRow("regex") << "pm_[a-z]+_resume" << false << true << QByteArray("_resume");
    QTest::newRow("regex, run in a repeated group") << "(a+)+$" << false << true << QByteArray("a");
    QTest::newRow("regex without a run") << "(a|b)+$" << false << true << QByteArray();
    // The first closing bracket ends the class, so the bar splits the pattern and a match need not
    // contain def.
    QTest::newRow("regex alternation after a bracket and a colon")
        << "[[:]a|b:]]def" << true << true << QByteArray();
    QTest::newRow("regex alternation") << "foo|bar" << true << true << QByteArray();
}

void TestLiteralFinder::searchesWithoutBytesGetNoFinder()
{
    QFETCH(QString, term);
    QFETCH(bool, caseSensitive);
    QFETCH(bool, useRegex);
    QFETCH(QByteArray, needle);
    const std::optional<LiteralFinder> finder
        = LiteralFinder::forSearch(term, caseSensitive, useRegex);
    QCOMPARE(finder.has_value(), !needle.isEmpty());
    if (finder)
        QCOMPARE(finder->bytes(), needle);
}

QUELLTOR_TEST_MAIN(TestLiteralFinder)
#include "tst_literalfinder.moc"
