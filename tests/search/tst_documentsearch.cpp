// The find scan and the replace loops against the loop of QTextDocument::find calls
// that they stand in for, on hand-made cases, on real headers and on random text.
#include "search/documentsearch.h"

#include "testsupport.h"

#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// One search in both forms: fast() builds the class under test and find() makes the matching
// QTextDocument call, so the two sides cannot differ in their options. The tests fill it by
// position, so the order of the fields matters.
struct Search
{
    QString text;
    bool caseSensitive = false;
    bool wholeWord = false;
    bool regex = false;

    DocumentSearch fast() const { return DocumentSearch(text, caseSensitive, wholeWord, regex); }

    QString describe() const
    {
        return QStringLiteral("\"%1\" case %2 word %3 regex %4")
            .arg(text)
            .arg(caseSensitive)
            .arg(wholeWord)
            .arg(regex);
    }

    // One QTextDocument::find call, flags and expression built as the bar builds them.
    QTextCursor find(const QTextDocument *document, const QTextCursor &from) const
    {
        QTextDocument::FindFlags flags;
        if (caseSensitive)
            flags |= QTextDocument::FindCaseSensitively;
        if (wholeWord)
            flags |= QTextDocument::FindWholeWords;
        if (!regex)
            return document->find(text, from, flags);
        QRegularExpression expression(text);
        // The case setting goes into the expression as well as into the flags, so that the two
        // agree.
        if (!caseSensitive)
            expression.setPatternOptions(QRegularExpression::CaseInsensitiveOption);
        return document->find(expression, from, flags);
    }
};

// Moves a cursor past one character, a surrogate pair as a whole; false at the end.
bool stepOver(QTextCursor &cursor)
{
    const QTextDocument *document = cursor.document();
    const int position = cursor.position();
    // characterCount() includes the separator that ends the last block, so the last position a
    // cursor can take is one less. In "ab" the count is 3 and the cursor cannot go past 2.
    if (position >= document->characterCount() - 1)
        return false;
    // Only a high half followed by a low half counts as a pair; a lone half is one step. The look
    // at position + 1 stays inside the document because of the check above.
    const bool pair = document->characterAt(position).isHighSurrogate()
        && document->characterAt(position + 1).isLowSurrogate();
    cursor.setPosition(position + (pair ? 2 : 1));
    return true;
}

// Collects matches by repeated find calls, each going on from the end of the match before. With x*
// on "axxb" this gives 0-0, a step to 1, then 1-3, 3-3, a step to 4 and 4-4, where no further step
// is possible.
QList<DocumentSearch::Match> referenceScan(const QTextDocument *document, const Search &search)
{
    QList<DocumentSearch::Match> matches;
    // An empty expression would match at every position, so an empty search text is settled here,
    // before the loop.
    if (search.text.isEmpty())
        return matches;
    // A cursor can only be made from a document that is not const. It is moved here and never
    // edits, so the caller's document stays as it is.
    QTextCursor from(const_cast<QTextDocument *>(document));
    for (;;) {
        const QTextCursor match = search.find(document, from);
        if (match.isNull())
            break;
        matches.append({match.selectionStart(), match.selectionEnd() - match.selectionStart()});
        from = match;
        // An empty match leaves the cursor where it was, and the next call would find the same one
        // again without end. The step moves on by one whole character, or ends the scan at the end
        // of the text.
        if (!match.hasSelection() && !stepOver(from))
            break;
    }
    return matches;
}

// The replace loop of the bar with QTextDocument::find, bounded by `end` when it is 0
// or more, the bound moving with the length changes.
int referenceReplace(QTextDocument *document, const Search &search, const QString &replacement,
                     int start, int end)
{
    if (search.text.isEmpty())
        return 0;
    QTextCursor editBlock(document);
    // Groups the insertions into one undo step. The loop is left by break alone, so the block is
    // closed on each way out.
    editBlock.beginEditBlock();
    QTextCursor from(document);
    from.setPosition(start);
    int count = 0;
    int delta = 0;
    for (;;) {
        QTextCursor match = search.find(document, from);
        if (match.isNull())
            break;
        const int length = match.selectionEnd() - match.selectionStart();
        if (end >= 0) {
            // The caller gives the end in positions of the text before the edit; delta carries it
            // along with what the replacements have added or removed so far.
            const int bound = end + delta;
            if (match.selectionEnd() > bound)
                break;
            // An empty match exactly at the bound still counts, unless the bound is the start of a
            // line: a range that ends there does not take in that line. With "a\nb\nc", end 4 and
            // "#" for "^", two insertions move the bound to 6, where c starts, and the loop stops
            // after 2.
            if (length == 0 && match.position() == bound
                && document->findBlock(bound).position() == bound)
                break;
        }
        // The growth is measured on the document, because the length of the replacement can
        // mislead: "x\r\ny" has four characters, but CR LF becomes a single break and only three
        // arrive.
        const int before = document->characterCount();
        match.insertText(replacement);
        delta += document->characterCount() - before;
        ++count;
        // insertText leaves the cursor behind the new text with nothing selected, so the search
        // goes on there and never looks into what was just inserted.
        from = match;
        // After an empty match the cursor has to pass one character of the old text, or the same
        // place would match again. At the end of the document there is none left and the loop is
        // done.
        if (length == 0 && !stepOver(from))
            break;
    }
    editBlock.endEditBlock();
    return count;
}

// Writes each match as start and end, the end being the position behind the last character, so an
// empty match shows the same number twice.
QString describe(const QList<DocumentSearch::Match> &matches)
{
    QStringList parts;
    for (const DocumentSearch::Match &match : matches)
        parts << QStringLiteral("%1-%2").arg(match.start).arg(match.end());
    return parts.join(QLatin1Char(' '));
}

// The first difference of two match lists, or an empty text when they agree.
QString firstDifference(const QList<DocumentSearch::Match> &fast,
                        const QList<DocumentSearch::Match> &reference)
{
    // Compares as far as the shorter list reaches, so the first pair that differs is reported with
    // both ranges.
    for (qsizetype i = 0; i < qMin(fast.size(), reference.size()); ++i) {
        if (!(fast.at(i) == reference.at(i)))
            return QStringLiteral("match %1: %2-%3, the find loop %4-%5")
                .arg(i)
                .arg(fast.at(i).start)
                .arg(fast.at(i).end())
                .arg(reference.at(i).start)
                .arg(reference.at(i).end());
    }
    // Reached only when the common part agrees, so one list is the beginning of the other and the
    // counts say enough.
    if (fast.size() != reference.size())
        return QStringLiteral("%1 matches, the find loop %2")
            .arg(fast.size())
            .arg(reference.size());
    return QString();
}

// Characters at which a scan and the find loop could part ways: paragraph and line separators,
// NUL, a combining mark, a no-break space, letters with unusual case forms, and both halves of one
// surrogate pair. Halves that are drawn next to each other in the right order form a whole pair.
const QList<QChar> &awkwardCharacters()
{
    static const QList<QChar> characters = {
        QLatin1Char('a'),  QLatin1Char('A'),  QLatin1Char('e'), QLatin1Char('E'),
        QLatin1Char('b'),  QLatin1Char('_'),  QLatin1Char('1'), QLatin1Char(' '),
        QLatin1Char('\n'), QLatin1Char('\t'), QChar(0x2029),    QChar(0x2028),
        QChar(0x0000),     QChar(0x0301),     QChar(0x00A0),    QChar(0x00DF), // ß
        QChar(0x1E9E),     QChar(0xFB01),     QChar(0x0130),    QChar(0x0131), // ẞ ﬁ İ ı
        QChar(0x03A3),     QChar(0x03C2),     QChar(0x00E9),    QChar(0xD83D), // Σ ς é
        QChar(0xDE00),     QLatin1Char('x'),  QLatin1Char('.'), QLatin1Char('('),
    };
    return characters;
}

QString randomText(QRandomGenerator &random, int length)
{
    const QList<QChar> &characters = awkwardCharacters();
    QString text;
    // The length is a lower limit. A surrogate pair adds two code units, so the text can end up
    // one longer than asked for.
    while (text.size() < length) {
        // Mostly whole surrogate pairs, sometimes a lone half.
        if (random.bounded(12) == 0) {
            text += QString::fromUcs4(U"\U0001F600");
            continue;
        }
        text += characters.at(random.bounded(int(characters.size())));
    }
    return text;
}

// Search texts that meet the text: pieces of it, and expressions that match the empty
// string, anchors, classes and characters that fold to other lengths.
QList<Search> randomSearches(QRandomGenerator &random, const QString &text)
{
    static const QStringList expressions
        = {QStringLiteral("^"),    QStringLiteral("$"),          QStringLiteral("\\b"),
           QStringLiteral("(?:)"), QStringLiteral("x*"),         QStringLiteral("a|"),
           QStringLiteral("\\w+"), QStringLiteral("e"),          QStringLiteral("[aeß]"),
           QStringLiteral("ss"),   QStringLiteral("\\s"),        QStringLiteral("(?<=a)b?"),
           QStringLiteral(".\\B"), QStringLiteral("\\x{1F600}"), QStringLiteral("."),
           QStringLiteral("ı|i"),  QStringLiteral("Σ"),          QStringLiteral("("),
           QStringLiteral("\\C"),  QStringLiteral("a\\b")};
    QList<Search> searches;
    // The first three searches are pieces of the text and the other three are expressions. An
    // empty text has no pieces, so all six are expressions then.
    for (int i = 0; i < 6; ++i) {
        Search search;
        if (i < 3 && !text.isEmpty()) {
            const int at = random.bounded(int(text.size()));
            // A piece has one to three code units, fewer at the end of the text, and may cut a
            // surrogate pair in two.
            search.text = text.mid(at, 1 + random.bounded(3));
        } else {
            // The lone "(" is no valid expression; it is in the list so that both sides are also
            // compared on a search that finds nothing for that reason.
            search.text = expressions.at(random.bounded(int(expressions.size())));
            search.regex = true;
        }
        // A paragraph separator never matches within a block, so it is taken out about half of the
        // time to give the search a chance. The text can become empty by this, and the find loop
        // then reports no match.
        if (search.text.contains(QChar::ParagraphSeparator) && random.bounded(2))
            search.text.remove(QChar::ParagraphSeparator);
        search.caseSensitive = random.bounded(2);
        search.wholeWord = random.bounded(3) == 0;
        searches.append(search);
    }
    return searches;
}

// The check is on whether the variable held a number, not on its value, so 0 can be used as a
// seed. An unset or unreadable variable leads to a random one.
quint32 seedOfThisRun()
{
    bool given = false;
    const quint32 seed = qEnvironmentVariable("QUELLTOR_TEST_SEED").toUInt(&given);
    return given ? seed : QRandomGenerator::global()->generate();
}

} // namespace

class TestDocumentSearch : public QObject
{
    Q_OBJECT

private slots:
    void findAll_data();
    void findAll();
    void findAllAgreesOnSourceFiles();
    void findAllAgreesOnRandomText();
    void searchesAreEqualWithTheirTextAndOptions();
    void findAllStopsAtItsDeadline_data();
    void findAllStopsAtItsDeadline();
    void replace_data();
    void replace();
    void replaceAgreesOnRandomText();
    void replaceAgreesOnALongLine_data();
    void replaceAgreesOnALongLine();
    void replaceKeepsTheFormatsBetweenMatches_data();
    void replaceKeepsTheFormatsBetweenMatches();
};

// Positions count through the whole document, with one for each line break. The expected list has
// to come out of both the class under test and the find loop, so a row also records how Qt itself
// behaves.
void TestDocumentSearch::findAll_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("search");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<bool>("wholeWord");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<QString>("matches");

    const QString pair = QString::fromUcs4(U"\U0001F600");
    const QString nbsp(QChar::Nbsp);
    const QString high(QChar(0xD83D));
    const QString low(QChar(0xDE00));
    // clang-format off
    QTest::newRow("case folded")         << "Abc abc ABC" << "abc" << false << false << false << "0-3 4-7 8-11";
    QTest::newRow("with case")           << "Abc abc ABC" << "abc" << true  << false << false << "4-7";
    QTest::newRow("no overlap")          << "aaaa"        << "aa"  << false << false << false << "0-2 2-4";
    // The 1 binds to the cat at 12 and refuses it. The underscores on either side of the first two
    // do not, unlike with \b in an expression.
    QTest::newRow("word: letters and digits bind, underscore not") << "x_cat cat_ 1cat cat" << "cat" << false << true << false << "2-5 6-9 16-19";
    QTest::newRow("word: combining mark does not bind") << QString("cat\u0301 cat") << "cat" << false << true << false << "0-3 5-8";
    // The match at 1-4 is refused because of the x before it. The one at 3-6 would stand as a word
    // but starts inside the refused one, so it is not tried and the next result is 7-10.
    QTest::newRow("word: search goes on behind a refused match") << "xa-a-a a-a" << "a-a" << false << true << false << "7-10";
    // The search resumes one character behind the end of a refused match. The first dash at 1-2 is
    // refused, the search goes on at 3, and the dash at 2 is never looked at.
    QTest::newRow("word: a match right behind a refused one is passed over") << "x--" << "-" << false << true << false << "";
    // The match 1-3 is refused as a whole. The a at 2 alone would pass the word test, but the
    // expression is not tried again inside the refused range.
    QTest::newRow("word: refused regex match") << "x-a -a" << "-a|a" << false << true << true << "4-6";
    // At 0 a letter follows and at 1 one precedes, so both empty matches are refused. From 2 on
    // there are only spaces around.
    QTest::newRow("word: refused empty match") << "a  " << "(?:)" << false << true << true << "2-2 3-3";
    QTest::newRow("no-break space is a space") << "a" + nbsp + "b" << " " << false << false << false << "1-2";
    QTest::newRow("no-break space in a regex") << "a" + nbsp + "b" << "a b" << false << false << true << "0-3";
    QTest::newRow("line separator stays in its block") << QString("a\u2028b") << "\u2028" << false << false << false << "1-2";
    QTest::newRow("plain never spans lines") << "ab\ncd" << "b\u2029c" << false << false << false << "";
    QTest::newRow("regex never spans lines") << "ab\ncd" << "b\\sc" << false << false << true << "";
    // The length is passed along because the conversion would otherwise stop at the NUL.
    QTest::newRow("NUL is a character") << QString::fromUtf16(u"a\0b", 3) << QString(QChar(0)) << false << false << false << "1-2";
    QTest::newRow("sharp s does not fold to ss") << "STRASSE straße" << "ß" << false << false << false << "12-13";
    QTest::newRow("dotless i stays apart") << "Iıİi" << "i" << false << false << false << "0-1 3-4";
    // The empty line at 6 has its start and its end at the same position, so it appears in this
    // row and in the next.
    QTest::newRow("line starts")         << "ab\ncd\n\nx" << "^"    << false << false << true << "0-0 3-3 6-6 7-7";
    QTest::newRow("line ends")           << "ab\ncd\n\nx" << "$"    << false << false << true << "2-2 5-5 6-6 8-8";
    QTest::newRow("star, empty and runs") << "axxb"       << "x*"   << false << false << true << "0-0 1-3 3-3 4-4";
    QTest::newRow("word boundaries")     << "ab cd"       << "\\b"  << false << false << true << "0-0 2-2 3-3 5-5";
    // The step after an empty match passes a whole pair, so 2 and 4, which lie between two halves,
    // do not appear.
    QTest::newRow("empty pattern over pairs") << "a" + pair + pair + "b" << "(?:)" << false << false << true << "0-0 1-1 3-3 5-5 6-6";
    QTest::newRow("empty document")      << ""            << "x*"   << false << false << true << "0-0";
    QTest::newRow("invalid expression")  << "a(b"         << "(b"   << false << false << true << "";
    // The first and the third line hold a lone half and yield nothing, not even the empty match at
    // their ends. The middle line, at 5 to 7, is searched as usual.
    QTest::newRow("a lone surrogate hides only its own block") << "xa" + high + "a\nxa\nx" + low << "a|$" << false << false << true << "6-7 7-7";
    QTest::newRow("valid block after a broken one") << low + "a\n" + pair + "a" << "." << false << false << true << "3-5 5-6";
    QTest::newRow("regex whole words")   << "cat concat cats cut" << "c.t" << false << true << true << "0-3 16-19";
    QTest::newRow("look-behind sees the block only") << "a\nb" << "(?<=a\\n)b" << false << false << true << "";
    // clang-format on
}

// Checks the find loop against the row too, so an error in the reference would not go unnoticed in
// the comparisons on files and random text.
void TestDocumentSearch::findAll()
{
    QFETCH(QString, text);
    QFETCH(QString, search);
    QFETCH(bool, caseSensitive);
    QFETCH(bool, wholeWord);
    QFETCH(bool, regex);
    QFETCH(QString, matches);

    QTextDocument document;
    document.setPlainText(text);
    const Search query {search, caseSensitive, wholeWord, regex};
    const QList<DocumentSearch::Match> found = query.fast().findAll(&document);
    QCOMPARE(describe(found), matches);
    QCOMPARE(describe(referenceScan(&document, query)), matches);
}

void TestDocumentSearch::findAllAgreesOnSourceFiles()
{
    QStringList paths;
    QDirIterator files(QStringLiteral(QUELLTOR_REFERENCE_INPUT), QDir::Files);
    while (files.hasNext())
        paths << files.next();
    // Without this a wrong or empty directory would let the test pass with nothing compared.
    QVERIFY2(paths.size() >= 5, qPrintable(paths.join(QLatin1Char(' '))));

    const QList<Search> searches = {
        {QStringLiteral("e"), false, false, false},
        {QStringLiteral("int"), true, true, false},
        {QStringLiteral("define"), false, true, false},
        {QStringLiteral("e"), false, false, true},
        {QStringLiteral("\\w+_t\\b"), true, false, true},
        {QStringLiteral("^\\s*#"), false, false, true},
        {QStringLiteral("$"), false, false, true},
        {QStringLiteral("[a-z]*"), false, true, true},
    };
    int compared = 0;
    for (const QString &path : std::as_const(paths)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        QTextDocument document;
        document.setPlainText(QString::fromUtf8(file.readAll()));
        for (const Search &search : searches) {
            const QString difference = firstDifference(search.fast().findAll(&document),
                                                       referenceScan(&document, search));
            if (!difference.isEmpty())
                QFAIL(qPrintable(path + QLatin1Char(' ') + search.describe() + QLatin1String(": ")
                                 + difference));
            ++compared;
        }
    }
    // A file that could not be opened is skipped above and makes this count fall short, so it
    // fails the test here.
    QCOMPARE(compared, paths.size() * searches.size());
}

void TestDocumentSearch::findAllAgreesOnRandomText()
{
    const quint32 seed = seedOfThisRun();
    // Written out before any comparison, so that a failing run can be repeated: all texts and
    // searches come from this one generator in a fixed order.
    qInfo("seed %u (set QUELLTOR_TEST_SEED to repeat)", seed);
    QRandomGenerator random(seed);
    for (int round = 0; round < 400; ++round) {
        const QString text = randomText(random, random.bounded(120));
        QTextDocument document;
        document.setPlainText(text);
        // Both scans only read, so they can share one document.
        for (const Search &search : randomSearches(random, text)) {
            const QString difference = firstDifference(search.fast().findAll(&document),
                                                       referenceScan(&document, search));
            if (!difference.isEmpty())
                QFAIL(qPrintable(QStringLiteral("seed %1 round %2 %3: %4")
                                     .arg(seed)
                                     .arg(round)
                                     .arg(search.describe(), difference)));
        }
    }
}

// Changes one property at a time against the same search. The texts are compared as written: "ab"
// and "aB" differ even though the search ignores case.
void TestDocumentSearch::searchesAreEqualWithTheirTextAndOptions()
{
    const DocumentSearch search(QStringLiteral("ab"), false, false, true);
    QVERIFY(search == DocumentSearch(QStringLiteral("ab"), false, false, true));
    QVERIFY(!(search == DocumentSearch(QStringLiteral("aB"), false, false, true)));
    QVERIFY(!(search == DocumentSearch(QStringLiteral("ab"), true, false, true)));
    QVERIFY(!(search == DocumentSearch(QStringLiteral("ab"), false, true, true)));
    QVERIFY(!(search == DocumentSearch(QStringLiteral("ab"), false, false, false)));
}

void TestDocumentSearch::findAllStopsAtItsDeadline_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<QString>("matches");
    QTest::addColumn<bool>("complete");

    // A deadline that has passed: an expression stops after its first search.
    QTest::newRow("expression, a match first") << "b" << true << "1-2" << false;
    // The first search covers the first line and finds no c. The deadline is noticed after that,
    // so the c in the last line is not reached.
    QTest::newRow("expression, a line without one first") << "c" << true << "" << false;
    // Plain text is not cut short: all three matches arrive and the scan reports itself complete
    // although the deadline has passed.
    QTest::newRow("plain text goes to the end") << "b" << false << "1-2 4-5 7-8" << true;
}

void TestDocumentSearch::findAllStopsAtItsDeadline()
{
    QFETCH(QString, search);
    QFETCH(bool, regex);
    QFETCH(QString, matches);
    QFETCH(bool, complete);

    QTextDocument document;
    document.setPlainText(QStringLiteral("ab\nab\nab\nc"));
    const DocumentSearch query(search, true, false, regex);
    // Starts as the opposite of what is expected, so a call that never wrote the flag would fail
    // the check.
    bool completed = !complete;
    QCOMPARE(describe(query.findAll(&document, QDeadlineTimer(0), &completed)), matches);
    QCOMPARE(completed, complete);
    // The same query without a limit finds something in each row and has to set the flag to true,
    // also where the call before set it to false.
    QVERIFY(query.findAll(&document, QDeadlineTimer::Forever, &completed).size() > 0);
    QVERIFY(completed);
}

// start and end are positions in the text before the edit, and an end of -1 means no bound. Line
// breaks in the result are written as "\n" and converted for the comparison.
void TestDocumentSearch::replace_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("search");
    QTest::addColumn<bool>("wholeWord");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("count");

    const QString high(QChar(0xD83D));
    const QString low(QChar(0xDE00));
    // clang-format off
    QTest::newRow("inserted text is not searched") << "aaa" << "a" << false << false << "aa" << 0 << -1 << "aaaaaa" << 3;
    // Each removal brings the next a to the start of the line, where the anchor matches again, so
    // all three go.
    QTest::newRow("an anchor sees the replaced text") << "aaa" << "^a" << false << true << "" << 0 << -1 << "" << 3;
    QTest::newRow("whole word sees the replacement") << "a-a a" << "a" << true << false << "b" << 0 << -1 << "b-b b" << 3;
    QTest::newRow("a replacement that joins a word") << "x ab" << "x " << false << false << "ab" << 0 << -1 << "abab" << 1;
    // Empty matches at 0, 1 and 2 count as replacements although the text does not change.
    QTest::newRow("zero-length, empty replacement") << "ab" << "x*" << false << true << "" << 0 << -1 << "ab" << 3;
    // Inserts before a and steps over it, replaces xx by one dash, inserts at the empty match in
    // front of b, steps over b and inserts at the end: four in all.
    QTest::newRow("zero-length and runs") << "axxb" << "x*" << false << true << "-" << 0 << -1 << "-a--b-" << 4;
    QTest::newRow("line starts") << "a\nb\n\nc" << "^" << false << true << "// " << 0 << -1 << "// a\n// b\n// \n// c" << 4;
    // After two replacements the bound has moved from 8 to 12, and the third match ends exactly
    // there and is still taken. The fourth ends at 17, behind the bound of 14.
    QTest::newRow("within bounds, end moves") << "ab ab ab ab" << "ab" << false << false << "abcd" << 0 << 8 << "abcd abcd abcd ab" << 3;
    QTest::newRow("bound at a line start leaves it") << "a\nb\nc" << "^" << false << true << "#" << 0 << 4 << "#a\n#b\nc" << 2;
    QTest::newRow("from inside the text") << "foobar foo" << "foo" << false << false << "x" << 2 << -1 << "foobar x" << 1;
    QTest::newRow("replacement with a line break") << "a b a" << "a" << false << false << "x\ny" << 0 << -1 << "x\ny b x\ny" << 2;
    // Each replacement makes the text longer by 2. The bound moves from 3 to 5, where the second
    // match ends, and then to 7, which the third match passes.
    QTest::newRow("CR LF is one break, end moves by it") << "a a a" << "a" << false << false << "x\r\ny" << 0 << 3 << "x\ny x\ny a" << 2;
    // The cursor lands at the start of the new line. The step after an empty match takes it past
    // the a, so the new line gets no insertion of its own.
    QTest::newRow("line break, anchors of new lines") << "ab" << "^" << false << true << "1\n" << 0 << -1 << "1\nab" << 1;
    QTest::newRow("no-break space in the replacement") << "a a" << "a a" << false << false << QString("a\u00a0a") << 0 << -1 << QString("a\u00a0a") << 1;
    QTest::newRow("invalid expression") << "a(b" << "(" << false << true << "y" << 0 << -1 << "a(b" << 0;
    // \C takes a single code unit, so the second replacement removes only the first half of the
    // pair. The half that is left lies ahead of the search and the expression finds nothing more.
    QTest::newRow("one code unit splits a pair") << QString::fromUcs4(U"x\U0001F600y") << "\\C" << false << true << "-" << 0 << -1 << "--" + low + "y" << 2;
    // Here the lone half lies behind the point where the search goes on, so the second b is still
    // found, unlike in the row above.
    QTest::newRow("a replacement that breaks the text") << "ab ab" << "b" << false << true << high << 0 << -1 << "a" + high + " a" + high << 2;
    // clang-format on
}

void TestDocumentSearch::replace()
{
    QFETCH(QString, text);
    QFETCH(QString, search);
    QFETCH(bool, wholeWord);
    QFETCH(bool, regex);
    QFETCH(QString, replacement);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(QString, result);
    QFETCH(int, count);

    const Search query {search, false, wholeWord, regex};
    QTextDocument document;
    document.setPlainText(text);
    QCOMPARE(query.fast().replace(&document, replacement, start, end), count);
    // toRawText() is used because toPlainText() turns a no-break space into a plain one and would
    // hide a difference. It shows line breaks as paragraph separators, hence the conversion.
    QCOMPARE(document.toRawText(),
             QString(result).replace(QLatin1Char('\n'), QChar::ParagraphSeparator));
    // One undo must bring back the whole text and leave nothing more to undo, so the replacements
    // together form a single step.
    document.undo();
    QCOMPARE(document.toPlainText(), text);
    QVERIFY(!document.isUndoAvailable());

    QTextDocument reference;
    reference.setPlainText(text);
    QCOMPARE(referenceReplace(&reference, query, replacement, start, end), count);
    QCOMPARE(reference.toRawText(),
             QString(result).replace(QLatin1Char('\n'), QChar::ParagraphSeparator));
}

void TestDocumentSearch::replaceAgreesOnRandomText()
{
    const quint32 seed = seedOfThisRun();
    qInfo("seed %u (set QUELLTOR_TEST_SEED to repeat)", seed);
    QRandomGenerator random(seed);
    const QStringList replacements = {QString(),
                                      QStringLiteral("e"),
                                      QStringLiteral("xy"),
                                      QStringLiteral("a a"),
                                      QString(QChar::Nbsp),
                                      QString::fromUcs4(U"\U0001F600"),
                                      QString(QChar(0xDE00)),
                                      QStringLiteral("q\nr"),
                                      QStringLiteral("\n"),
                                      QStringLiteral("a\n"),
                                      QStringLiteral("\nb a"),
                                      QStringLiteral("\n\n"),
                                      QStringLiteral("e\r\ne"),
                                      QStringLiteral("x") + QChar(QChar::ParagraphSeparator)};
    for (int round = 0; round < 300; ++round) {
        const QString text = randomText(random, random.bounded(80));
        for (const Search &search : randomSearches(random, text)) {
            const QString replacement = replacements.at(random.bounded(int(replacements.size())));
            int start = 0;
            int end = -1;
            // About half of the searches run over the whole text, the others within random bounds.
            if (random.bounded(2) && !text.isEmpty()) {
                QTextDocument probe;
                probe.setPlainText(text);
                // The limit is taken from a document, since start and end are document positions.
                // Both are drawn up to and including the last valid one, so empty ranges and
                // ranges at the very end occur.
                const int last = probe.characterCount() - 1;
                start = random.bounded(last + 1);
                end = start + random.bounded(last - start + 1);
            }
            QTextDocument fast;
            fast.setPlainText(text);
            QTextDocument reference;
            reference.setPlainText(text);
            // A cursor somewhere, as the editor's caret, moves as the find loop moves it.
            const int kept = random.bounded(fast.characterCount());
            QTextCursor fastCursor(&fast);
            fastCursor.setPosition(kept);
            QTextCursor referenceCursor(&reference);
            referenceCursor.setPosition(kept);
            // The position of the cursor is also passed to replace(); the find loop needs no such
            // hint, since its edits move the cursor one by one.
            const int fastCount = search.fast().replace(&fast, replacement, start, end, {kept});
            const int referenceCount
                = referenceReplace(&reference, search, replacement, start, end);
            // The cursor is compared as well as count and text: the same final text can be reached
            // by edits that leave a caret somewhere else.
            if (fastCount != referenceCount || fast.toRawText() != reference.toRawText()
                || fastCursor.position() != referenceCursor.position())
                QFAIL(qPrintable(QStringLiteral("seed %1 round %2 %3 by \"%4\" in %5-%6: %7 "
                                                "replacements, the find loop %8; the cursor "
                                                "at %9 went to %10, with the loop to %11")
                                     .arg(seed)
                                     .arg(round)
                                     .arg(search.describe(), replacement)
                                     .arg(start)
                                     .arg(end)
                                     .arg(fastCount)
                                     .arg(referenceCount)
                                     .arg(kept)
                                     .arg(fastCursor.position())
                                     .arg(referenceCursor.position())));
        }
    }
}

// The rows combine longer, shorter and line-breaking replacements with searches that depend on
// what stands before a match: word boundaries, line starts and look-behinds. That part of the line
// may have been replaced already when the next match is tested.
void TestDocumentSearch::replaceAgreesOnALongLine_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<bool>("wholeWord");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<QString>("replacement");

    // clang-format off
    QTest::newRow("growing")                  << "a"        << false << false << "xyz";
    QTest::newRow("shrinking")                << "ab"       << false << false << "";
    QTest::newRow("growing whole words")      << "ab"       << true  << false << "a b";
    QTest::newRow("growing at word starts")   << "\\bab"     << false << true  << "abab";
    QTest::newRow("growing from line start")  << "^a|b"     << false << true  << "ccccc";
    QTest::newRow("look-behind, growing")     << "(?<=a)b"  << false << true  << "bbbb";
    QTest::newRow("look-behind, shrinking")   << "(?<!a)ba" << false << true  << "";
    QTest::newRow("zero-length, growing")     << "(?=b)"    << false << true  << "..";
    QTest::newRow("breaking the line")        << "ba"       << false << false << "b\na";
    QTest::newRow("breaking, whole words")    << "ab"       << true  << false << "\n";
    // In "ba" the b turns into c and a break, so the a behind it now starts a line and matches
    // "^a" as well.
    QTest::newRow("breaking, line starts")    << "^a|b"     << false << true  << "c\n";
    QTest::newRow("breaking, look-behind")    << "(?<=a)b"  << false << true  << "\nb";
    // clang-format on
}

// One line of thousands of matches, replaced one after the other by longer and shorter
// texts, as the find loop replaces them.
void TestDocumentSearch::replaceAgreesOnALongLine()
{
    QFETCH(QString, search);
    QFETCH(bool, wholeWord);
    QFETCH(bool, regex);
    QFETCH(QString, replacement);

    QString line;
    // Each round adds 12 code units, so the loop ends after 1667 rounds with 20004. The changing
    // digit and the pair keep the pieces from being plain repetitions of letters.
    for (int i = 0; line.size() < 20000; ++i)
        line += QStringLiteral("ab ba a%1b ").arg(i % 7) + QString::fromUcs4(U"\U0001F600");
    const Search query {search, true, wholeWord, regex};
    QTextDocument fast;
    // The short second line checks that matches behind the long one are still found at the right
    // place after its length has changed.
    fast.setPlainText(line + QStringLiteral("\nab"));
    QTextDocument reference;
    reference.setPlainText(line + QStringLiteral("\nab"));
    const int count = query.fast().replace(&fast, replacement);
    // Makes sure that the row really exercises many replacements; even a search that matches once
    // in each piece gives well over 1000.
    QVERIFY(count > 1000);
    QCOMPARE(count, referenceReplace(&reference, query, replacement, 0, -1));
    QCOMPARE(fast.toRawText(), reference.toRawText());

    fast.undo();
    QCOMPARE(fast.toPlainText(), line + QStringLiteral("\nab"));
    QVERIFY(!fast.isUndoAvailable());
}

void TestDocumentSearch::replaceKeepsTheFormatsBetweenMatches_data()
{
    QTest::addColumn<int>("formattedFrom");
    QTest::addColumn<int>("formattedTo");
    QTest::addColumn<QString>("replacement");

    // The text is "a b a b a b a" and a plain line; the bold part lies between matches,
    // takes one in, or ends the line. A replacement with a line break goes on in a new line
    // that lies, before the edit, in the plain one.
    const QString breaking = QStringLiteral("xxxxxxxxxxxxxxxx\ny");
    // clang-format off
    QTest::newRow("between two matches")  << 3 << 4 << "xyz";
    // Covers the second a at 4 with text on both sides, so the replacement itself has a format to
    // take on.
    QTest::newRow("over a match")         << 3 << 7 << "xyz";
    // Takes in the last a at 12 and ends with the line.
    QTest::newRow("at the end")           << 11 << 13 << "xyz";
    QTest::newRow("between two matches, a line break") << 3 << 4 << breaking;
    // clang-format on
}

// Text that a program or a paste gave a format of its own keeps it, where the matches
// around it are replaced.
void TestDocumentSearch::replaceKeepsTheFormatsBetweenMatches()
{
    QFETCH(int, formattedFrom);
    QFETCH(int, formattedTo);
    QFETCH(QString, replacement);

    // Builds the same document for both sides. The text goes in first, because the format is set
    // on a range of it.
    const auto formatted = [formattedFrom, formattedTo](QTextDocument &document) {
        document.setPlainText(QStringLiteral("a b a b a b a\nplain"));
        QTextCursor cursor(&document);
        cursor.setPosition(formattedFrom);
        cursor.setPosition(formattedTo, QTextCursor::KeepAnchor);
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        cursor.mergeCharFormat(bold);
    };
    const Search query {QStringLiteral("a"), true, false, false};
    QTextDocument fast;
    formatted(fast);
    QTextDocument reference;
    formatted(reference);
    // Four matches are in the first line and the fifth is the a in "plain".
    QCOMPARE(query.fast().replace(&fast, replacement), 5);
    QCOMPARE(referenceReplace(&reference, query, replacement, 0, -1), 5);
    QCOMPARE(fast.toRawText(), reference.toRawText());
    // The raw text carries no formats, so the bold ranges are compared through the HTML.
    QCOMPARE(fast.toHtml(), reference.toHtml());
}

QUELLTOR_TEST_MAIN(TestDocumentSearch)
#include "tst_documentsearch.moc"
