/*
 * Checks how a text file scanner splits files into numbered lines, decodes them, stops early and
 * uses a literal prefilter. The tests write bytes to a file in a temporary directory, pass an open
 * descriptor to the scanner through scanFile, and compare the records that come back, often as
 * strings made by describe. A Control steers each scan: it can cancel it and limit the number of
 * records. The prefilter is an optional LiteralFinder given to the scanner beside the expression;
 * it may save work but must not change the result, so the last test compares scans with and
 * without it.
 */
#include "search/textfilescanner.h"

#include "randompatterns.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

#include <fcntl.h>
#include <unistd.h>

using Match = FileSearchPanel::Match;

namespace {

// Uses one fixed name, so a second call with the same directory replaces the earlier file:
// WriteOnly truncates it. The QFile is destroyed on return, which flushes and closes it before the
// caller opens the path. A failed open or short write gives a null string.
QString writeFile(const QTemporaryDir &dir, const QByteArray &bytes)
{
    const QString path = dir.filePath("file.c");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

// "line:text" for every record; non-ASCII characters as \x{hex}.
QStringList describe(const QList<Match> &matches)
{
    QStringList lines;
    for (const Match &match : matches) {
        QString text;
        // Works on UTF-16 code units, so a character outside the BMP shows as two surrogate
        // escapes. The hex is not padded: a tab becomes \x{9}, U+2028 becomes \x{2028}.
        for (QChar c : match.lineText)
            text += c.unicode() < 0x80 && c.isPrint()
                ? QString(c)
                : QStringLiteral("\\x{%1}").arg(c.unicode(), 0, 16);
        // The text goes in last, so a "%1" within it is not taken for a placeholder.
        lines << QStringLiteral("%1:%2").arg(match.line).arg(text);
    }
    return lines;
}

// Owns the descriptor: opens it, lends it to the scan and closes it. If the open fails, the list
// is empty and *finished stays untouched, so callers preset it to the opposite of what they expect
// and a failed open cannot pass for the expected outcome.
QList<Match> scanFile(const QString &path, TextFileScanner &scanner,
                      const TextFileScanner::Control &control, bool *finished = nullptr)
{
    QList<Match> matches;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return matches;
    const bool done = scanner.scan(fd, path, matches, control);
    ::close(fd);
    if (finished)
        *finished = done;
    return matches;
}

// A Control that never cancels and allows a million records, far more than the small files scanned
// with it can yield. Its parts are, in order, the cancel check, the records allowed at the start,
// and a function asked for a new allowance during the scan.
TextFileScanner::Control unlimited()
{
    return {[] { return false; }, 1000000,
            [] {
                return qsizetype(1000000);
            }};
}

} // namespace

// Qt Test calls a slot once for each row added by the slot of the same name with "_data" appended.
class TestTextFileScanner : public QObject
{
    Q_OBJECT

private slots:
    void linesAreThoseOfTheEditor_data();
    void linesAreThoseOfTheEditor();
    void stopsInsideAFileWhenCanceled_data();
    void stopsInsideAFileWhenCanceled();
    void pathologicalExpressionStopsWithinALine();
    void stopsAtTheRecordsAllowed();
    void prefilterSkipsOnlyLinesWithoutMatches_data();
    void prefilterSkipsOnlyLinesWithoutMatches();
    void prefilteredScanAgreesOnRandomPatterns();
};

void TestTextFileScanner::linesAreThoseOfTheEditor_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("literal"); // empty: every line is decoded and matched
    QTest::addColumn<QStringList>("expected");

    const QByteArray mixed = "first\rsecond\nthird needle\n";
    QTest::newRow("lone CR breaks the line") << mixed << "needle" << QStringList {"3:third needle"};
    QTest::newRow("lone CR, every line")
        << mixed << "" << QStringList {"1:first", "2:second", "3:third needle"};
    QTest::newRow("CR LF is one break, a final break starts no line")
        << QByteArray("a\r\nb\r\n") << "" << QStringList {"1:a", "2:b"};
    QTest::newRow("CR CR LF is two breaks")
        << QByteArray("a\r\r\nb needle") << "needle" << QStringList {"3:b needle"};
    // The literal is split after \xA9 because a hex escape takes every hex digit that follows, and
    // "b" is one.
    QTest::newRow("U+2029 breaks the line") << QByteArray("a\xE2\x80\xA9"
                                                          "b needle\n")
                                            << "needle" << QStringList {"2:b needle"};
    // The bytes are U+FDD0 and U+FDD1, which QTextDocument uses to mark the start and end of a
    // frame.
    QTest::newRow("frame marks break the line") << QByteArray("a\xEF\xB7\x90"
                                                              "b\xEF\xB7\x91"
                                                              "c needle")
                                                << "needle" << QStringList {"3:c needle"};
    QTest::newRow("U+2028 stays inside the line") << QByteArray("a\xE2\x80\xA8"
                                                                "b\nc needle")
                                                  << "needle" << QStringList {"2:c needle"};
    QTest::newRow("U+2028 kept in the text") << QByteArray("a\xE2\x80\xA8"
                                                           "b needle")
                                             << "needle" << QStringList {"1:a\\x{2028}b needle"};
    QTest::newRow("byte order mark dropped at the start only")
        << QByteArray("\xEF\xBB\xBF"
                      "needle\n\xEF\xBB\xBF"
                      "needle")
        << "needle" << QStringList {"1:needle", "2:\\x{feff}needle"};
    QTest::newRow("a byte order mark alone is no line")
        << QByteArray("\xEF\xBB\xBF") << "" << QStringList {};
    // One replacement character for each bad byte: the cut-off sequence E2 82 gives two, and FF
    // followed by E2 80 gives three. The LF after the first sequence must still end the line.
    QTest::newRow("invalid bytes become replacement characters")
        << QByteArray("\xE2\x82\nneedle \xFF\xE2\x80") << ""
        << QStringList {"1:\\x{fffd}\\x{fffd}", "2:needle \\x{fffd}\\x{fffd}\\x{fffd}"};
    QTest::newRow("broken sequence before a separator") << QByteArray("\xF0\xE2\x80\xA9"
                                                                      "needle")
                                                        << "needle" << QStringList {"2:needle"};
    // The size is passed explicitly because the constructor would otherwise stop at the first zero
    // byte: 2 bytes of mark and 10 characters of 2 bytes make 22.
    QTest::newRow("UTF-16 LE with byte order mark") << QByteArray("\xFF\xFE"
                                                                  "a\0\r\0b\0\n\0n\0"
                                                                  "e\0"
                                                                  "e\0"
                                                                  "d\0l\0e\0",
                                                                  22)
                                                    << "" << QStringList {"1:a", "2:b", "3:needle"};
    QTest::newRow("UTF-16 BE, CR LF and U+2029") << QByteArray("\xFE\xFF\0a\0\r\0\n\x20\x29\0b", 12)
                                                 << "" << QStringList {"1:a", "2:", "3:b"};
    // The mark begins with FF FE, the whole UTF-16 LE mark, so the four-byte form has to be
    // recognized first.
    QTest::newRow("UTF-32 LE with byte order mark")
        << QByteArray("\xFF\xFE\0\0x\0\0\0\n\0\0\0y\0\0\0", 16) << "" << QStringList {"1:x", "2:y"};
}

void TestTextFileScanner::linesAreThoseOfTheEditor()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, literal);
    QFETCH(QStringList, expected);

    QTemporaryDir dir;
    const QString path = writeFile(dir, bytes);
    // Without a finder the scan relies on the expression alone; the empty expression matches every
    // line, so those rows list all lines of the file.
    std::optional<LiteralFinder> finder;
    if (!literal.isEmpty())
        finder = LiteralFinder(literal.toLatin1(), false);
    TextFileScanner scanner(QRegularExpression(literal), finder);
    QCOMPARE(describe(scanFile(path, scanner, unlimited())), expected);
}

void TestTextFileScanner::stopsInsideAFileWhenCanceled_data()
{
    QTest::addColumn<QString>("literal"); // empty: every line is decoded and matched
    QTest::newRow("literal term") << "x";
    QTest::newRow("regular expression") << "";
}

// The file is 16384 lines of 256 bytes, 4 MiB in all, and every line matches. Cancellation
// therefore has to take effect in the middle of the file, with or without a finder.
void TestTextFileScanner::stopsInsideAFileWhenCanceled()
{
    QFETCH(QString, literal);
    QTemporaryDir dir;
    const int lines = 16 * 1024;
    QByteArray bytes;
    for (int i = 0; i < lines; ++i)
        bytes += QByteArray(255, 'x') + '\n';
    const QString path = writeFile(dir, bytes);

    std::optional<LiteralFinder> finder;
    if (!literal.isEmpty())
        finder = LiteralFinder(literal.toLatin1(), false);
    TextFileScanner scanner(QRegularExpression("x"), finder);
    // The check answers true from its 101st call on.
    int checks = 0;
    // Canceled once a few lines have been matched.
    const TextFileScanner::Control control {[&checks] { return ++checks > 100; }, 1000000,
                                            [] {
                                                return qsizetype(1000000);
                                            }};
    bool finished = true;
    const QList<Match> matches = scanFile(path, scanner, control, &finished);
    QVERIFY(!finished);
    QVERIFY(!matches.isEmpty());
    QVERIFY2(matches.size() < 100, qPrintable(QString::number(matches.size())));
    QCOMPARE(matches.first().line, 1);
    // Every line matches, so a last line number equal to the count shows that the records kept are
    // the first lines, without a gap.
    QCOMPARE(matches.last().line, int(matches.size()));
}

void TestTextFileScanner::pathologicalExpressionStopsWithinALine()
{
    // Every line takes the expression a long time to reject; a scan canceled after the first
    // line must not go through the others.
    QTemporaryDir dir;
    QByteArray bytes;
    for (int i = 0; i < 400; ++i)
        bytes += QByteArray(24, 'a') + "!\n";
    const QString path = writeFile(dir, bytes);
    TextFileScanner scanner(QRegularExpression("(a+)+$"), std::nullopt);
    int checks = 0;
    const TextFileScanner::Control control {[&checks] { return ++checks > 2; }, 1000000,
                                            [] {
                                                return qsizetype(1000000);
                                            }};
    bool finished = true;
    QVERIFY(scanFile(path, scanner, control, &finished).isEmpty());
    QVERIFY(!finished);
    // The third check is the first to answer true; a count of 3 shows that the scan did not ask
    // again after it.
    QCOMPARE(checks, 3);
}

void TestTextFileScanner::stopsAtTheRecordsAllowed()
{
    QTemporaryDir dir;
    QByteArray bytes;
    for (int i = 0; i < 5000; ++i)
        bytes += "hit\n";
    const QString path = writeFile(dir, bytes);
    TextFileScanner scanner(QRegularExpression("hit"), LiteralFinder("hit", false));

    int asked = 0;
    // Allowed 3000 at the start, then only 1500 when asked again after 1024 records.
    const TextFileScanner::Control control {[] { return false; }, 3000,
                                            [&asked] {
                                                ++asked;
                                                return qsizetype(1500);
                                            }};
    bool finished = false;
    const QList<Match> matches = scanFile(path, scanner, control, &finished);
    // Reaching the allowance counts as finished, unlike a cancellation.
    QVERIFY(finished);
    QCOMPARE(matches.size(), 1500);
    QCOMPARE(matches.last().line, 1500);
    // The lower allowance of 1500 is reached before another 1024 records have been added, so there
    // is no second request.
    QCOMPARE(asked, 1);
}

void TestTextFileScanner::prefilterSkipsOnlyLinesWithoutMatches_data()
{
    QTest::addColumn<QString>("term");
    QTest::addColumn<QStringList>("expected");

    // PCRE2 reads "[[:]" as a class of "[" and ":", so the "|" stands at the top.
    QTest::newRow("a bracket and a colon, then an alternation")
        << "[[:]a|b:]]def" << QStringList {"1::a", "2:[a", "3:b:]]def"};
    // The class ends at the second "]" after "punct:", so the two that follow are literal text:
    // "b", one punctuation mark, "]]def".
    QTest::newRow("POSIX class between runs") << "b[[:punct:]]]]def" << QStringList {"3:b:]]def"};
}

void TestTextFileScanner::prefilterSkipsOnlyLinesWithoutMatches()
{
    QFETCH(QString, term);
    QFETCH(QStringList, expected);

    QTemporaryDir dir;
    const QString path = writeFile(dir, ":a\n[a\nb:]]def\nxdef\n");
    // The finder is told the search is case sensitive, as the expression is by default; if the two
    // differed, the prefilter could skip lines that match.
    TextFileScanner scanner(QRegularExpression(term), LiteralFinder::forSearch(term, true, true));
    QCOMPARE(describe(scanFile(path, scanner, unlimited())), expected);
}

// The scan with the prefilter of a search finds the lines that the same scan finds
// without one, whatever the expression: a prefilter only ever skips a line that the
// expression would not match.
void TestTextFileScanner::prefilteredScanAgreesOnRandomPatterns()
{
    const quint32 seed = RandomPatterns::seed();
    qInfo("seed %u (set QUELLTOR_TEST_SEED to repeat)", seed);
    // Terms, case choices and lines all draw from this one generator, so the same seed replays the
    // same rounds.
    QRandomGenerator random(seed);
    QTemporaryDir dir;
    int compared = 0;
    for (int round = 0; round < 6000; ++round) {
        const QString term = RandomPatterns::pattern(random);
        const bool caseSensitive = random.bounded(2);
        const QRegularExpression expression(term,
                                            caseSensitive
                                                ? QRegularExpression::NoPatternOption
                                                : QRegularExpression::CaseInsensitiveOption);
        if (!expression.isValid())
            continue;
        // An empty result means the term offers no prefilter, so there would be nothing to
        // compare.
        std::optional<LiteralFinder> finder = LiteralFinder::forSearch(term, caseSensitive, true);
        if (!finder)
            continue;
        QStringList lines;
        for (int i = 0; i < 40; ++i)
            lines << RandomPatterns::text(random, term);
        const QString path = writeFile(dir, lines.join(QLatin1Char('\n')).toUtf8());
        TextFileScanner filtered(expression, finder);
        // The reference scan: same expression and file, but every line is left to the expression.
        TextFileScanner unfiltered(expression, std::nullopt);
        const QStringList found = describe(scanFile(path, filtered, unlimited()));
        const QStringList expected = describe(scanFile(path, unfiltered, unlimited()));
        if (found != expected)
            QFAIL(
                qPrintable(QStringLiteral("seed %1 round %2, \"%3\"%4: %5 lines, without the "
                                          "prefilter %6: %7")
                               .arg(seed)
                               .arg(round)
                               .arg(term, caseSensitive ? QString() : QStringLiteral(" (any case)"))
                               .arg(found.size())
                               .arg(expected.size())
                               .arg(expected.join(QLatin1Char(' ')))));
        // Counts only rounds where the reference found something, since two empty lists say little
        // about skipped matches.
        if (!expected.isEmpty())
            ++compared;
    }
    // Keeps the test from passing when nearly all rounds were skipped or matched nothing.
    QVERIFY(compared > 200);
}

QUELLTOR_TEST_MAIN(TestTextFileScanner)
#include "tst_textfilescanner.moc"
