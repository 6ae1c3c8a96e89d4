/*
 * Checks how highlighters treat lines around and beyond SyntaxHighlighter::colouredLineLength, and
 * lines whose quotes are costly to match. Data rows carry a factory, so one test body serves
 * several languages as well as planned matching and the reference pass. Highlighted builds a
 * document with its highlighter and colours it; the tests then read the formats character by
 * character and compare them with a second document or with fixed positions. Colours must stop at
 * the limit, while the state passed to the next line must still take account of the text beyond
 * it.
 */
#include "highlight/cpphighlighter.h"
#include "highlight/csshighlighter.h"
#include "highlight/htmlhighlighter.h"
#include "highlight/phphighlighter.h"

#include "highlighttestsupport.h"
#include "testsupport.h"

#include <functional>
#include <memory>

namespace {

constexpr int limit = SyntaxHighlighter::colouredLineLength;

using Factory = std::function<SyntaxHighlighter *(QTextDocument *)>;

template<typename Highlighter>
Factory planned()
{
    return [](QTextDocument *document) {
        return new Highlighter(document);
    };
}

template<typename Highlighter>
Factory reference()
{
    return [](QTextDocument *document) {
        return new ReferencePassHighlighter<Highlighter>(document);
    };
}

// `piece` repeated until the text is at least `length` long.
QString repeated(const QString &piece, int length)
{
    // Rounds the count up to whole pieces: a piece of 10 characters and a length of 25 give (25 +
    // 9) / 10 = 3 pieces, so 30 characters. An empty piece would divide by zero.
    return piece.repeated((length + piece.size() - 1) / piece.size());
}

struct Highlighted
{
    // Must stay declared before the highlighter: members are initialised in this order, and the
    // constructor passes this document to the factory. Destruction runs the other way round, so
    // the highlighter goes before the document it works on.
    std::unique_ptr<QTextDocument> document = std::make_unique<QTextDocument>();
    std::unique_ptr<SyntaxHighlighter> highlighter;

    Highlighted(const Factory &create, const QString &text)
        : highlighter(create(document.get()))
    {
        highlightText(*document, *highlighter, text);
    }

    QTextBlock block(int number) const { return document->findBlockByNumber(number); }
};

// The index of the first character whose format differs, or -1.
int firstDifferentColumn(const QList<QTextCharFormat> &a, const QList<QTextCharFormat> &b)
{
    // Past its end, value() yields a default format. Lists of different length therefore count as
    // equal when the surplus entries of the longer one carry no format.
    for (int i = 0; i < qMax(a.size(), b.size()); ++i) {
        if (!(a.value(i) == b.value(i)))
            return i;
    }
    return -1;
}

// Tells whether a character at `column` or after it has a format. The column itself counts: with
// `limit` passed in, the search starts at the first character beyond the coloured part, whose last
// index is limit - 1.
bool colouredAfter(const QTextBlock &block, int column)
{
    const QList<QTextCharFormat> formats = characterFormats(block);
    for (int i = column; i < formats.size(); ++i) {
        if (!formats.at(i).properties().isEmpty())
            return true;
    }
    return false;
}

} // namespace

class TestLongLines : public QObject
{
    Q_OBJECT

private slots:
    void longLineIsColouredUpToTheLimit_data();
    void longLineIsColouredUpToTheLimit();
    void lineAtTheLimitIsColouredWhole_data();
    void lineAtTheLimitIsColouredWhole();
    void limitKeepsCharactersWhole();
    void escapedQuoteLines_data();
    void escapedQuoteLines();
    void stringUpToTheLimitIsFollowedByColours();
};

void TestLongLines::longLineIsColouredUpToTheLimit_data()
{
    QTest::addColumn<Factory>("create");
    QTest::addColumn<QString>("longLine");
    QTest::addColumn<QString>("shortLine");
    QTest::addColumn<QString>("following");
    QTest::addColumn<QString>("states");

    // Each long line opens something beyond the limit that the following lines
    // continue; the short line opens it the same way.
    const QString css
        = repeated(QStringLiteral(".nav>li:hover a,#main{color:#fff;margin:0 4px!important}@media "
                                  "(max-width:600px){.col{width:50%;font:'Sans'}}"),
                   3 * limit);
    // States 1 0 0: the long line leaves its comment open, the first following line closes it, and
    // the second starts and ends outside a comment.
    QTest::newRow("minified CSS") << planned<CssHighlighter>() << css + QStringLiteral("/* open")
                                  << QStringLiteral("a{} /* open")
                                  << QStringLiteral("still */ .b { color: red; }\n.c { x: 1px; }")
                                  << "1 0 0";
    const QString html
        = repeated(QStringLiteral("<div class=\"card\"><a href=\"/p?id=1&amp;x=2\">Text &copy; "
                                  "here</a><!-- note --><br/></div>"),
                   5 * limit);
    QTest::newRow("minified HTML")
        << planned<HtmlHighlighter>() << html + QStringLiteral("<!-- open")
        << QStringLiteral("<!-- open") << QStringLiteral("still --> <b class=\"x\">&amp;</b>\n<i>")
        << "1 0 0";
    // The limit must hold in the reference pass as well, so this row repeats the one above with
    // the other factory.
    QTest::newRow("minified HTML, reference pass")
        << reference<HtmlHighlighter>() << html + QStringLiteral("<!-- open")
        << QStringLiteral("<!-- open") << QStringLiteral("still --> <b class=\"x\">&amp;</b>\n<i>")
        << "1 0 0";
    // State 3 stands for a block comment inside a PHP region, both opened beyond the limit. The
    // next line closes the comment and then the region, which brings the state back to 0.
    QTest::newRow("PHP region opened beyond the limit")
        << planned<PhpHighlighter>() << html + QStringLiteral("<?php /* open")
        << QStringLiteral("<?php /* open") << QStringLiteral("still */ echo $x; ?> <b>\n<?= $y ?>")
        << "3 0 0";
    QTest::newRow("C++ comment opened beyond the limit")
        << planned<CppHighlighter>()
        << repeated(QStringLiteral("int x = \"s\" + 42; "), 2 * limit) + QStringLiteral("/* open")
        << QStringLiteral("/* open") << QStringLiteral("still */ return 0;\n#include <x>")
        << "1 0 0";
}

// A long line is coloured as if it ended at the limit and not at all after it,
// and the lines after it keep the colours and states they have without the limit.
void TestLongLines::longLineIsColouredUpToTheLimit()
{
    QFETCH(Factory, create);
    QFETCH(QString, longLine);
    QFETCH(QString, shortLine);
    QFETCH(QString, following);
    QFETCH(QString, states);

    // Three documents: the full text, its first line cut at the limit, and the short line in place
    // of the long one. The second supplies the colours expected before the limit, the third those
    // expected on the following lines.
    const Highlighted whole(create, longLine + QLatin1Char('\n') + following);
    const Highlighted cut(create, longLine.left(limit));
    const Highlighted opened(create, shortLine + QLatin1Char('\n') + following);

    const QList<QTextCharFormat> longColours = characterFormats(whole.block(0));
    // Without this check, a first line with no colours at all would pass the two comparisons after
    // it.
    QVERIFY(colouredAfter(whole.block(0), 0));
    QCOMPARE(firstDifferentColumn(longColours.mid(0, limit), characterFormats(cut.block(0))), -1);
    QVERIFY(!colouredAfter(whole.block(0), limit));

    QCOMPARE(blockStates(*whole.document), states);
    QCOMPARE(blockStates(*opened.document), states);
    // Starts at 1 because the first lines differ on purpose; from there on both documents hold the
    // same text and enter it in the same state.
    for (int line = 1; line < whole.document->blockCount(); ++line) {
        QCOMPARE(describeBlock(whole.block(line), {}), describeBlock(opened.block(line), {}));
        QVERIFY(colouredAfter(whole.block(line), 0));
    }
}

void TestLongLines::lineAtTheLimitIsColouredWhole_data()
{
    QTest::addColumn<Factory>("create");
    QTest::addColumn<QString>("ending");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("endColoured");

    const QString important = QStringLiteral("!important");
    QTest::newRow("CSS at the limit") << planned<CssHighlighter>() << important << limit << true;
    // One character more moves the last character of the ending to index `limit`, outside the
    // coloured part. The rule then sees only !importan and finds no match.
    QTest::newRow("CSS one over the limit")
        << planned<CssHighlighter>() << important << limit + 1 << false;
    QTest::newRow("CSS reference pass at the limit")
        << reference<CssHighlighter>() << important << limit << true;
    QTest::newRow("HTML at the limit")
        << planned<HtmlHighlighter>() << QStringLiteral("<b>") << limit << true;
    QTest::newRow("PHP at the limit")
        << planned<PhpHighlighter>() << QStringLiteral("<?= $x ?>") << limit << true;
    QTest::newRow("PHP one over the limit")
        << planned<PhpHighlighter>() << QStringLiteral("<?= $x ?>") << limit + 1 << false;
}

void TestLongLines::lineAtTheLimitIsColouredWhole()
{
    QFETCH(Factory, create);
    QFETCH(QString, ending);
    QFETCH(int, length);
    QFETCH(bool, endColoured);

    // Pads on the left so that the ending closes the line: with length equal to the limit, <b>
    // takes the indexes limit - 3 to limit - 1.
    const QString line = QString(length - ending.size(), QLatin1Char(' ')) + ending;
    const Highlighted highlighted(create, line);
    const QList<QTextCharFormat> formats = characterFormats(highlighted.block(0));
    QCOMPARE(formats.size(), length);
    QCOMPARE(formats.last().properties().isEmpty(), !endColoured);
    // Demands a coloured start only where the end is coloured. One over the limit, the start may
    // still have a colour, as <?= does when just the closing tag is cut into.
    QVERIFY(!formats.at(length - ending.size()).properties().isEmpty() || !endColoured);
}

// A character made of two code units is not cut in half at the limit: the part
// before it keeps its colours.
void TestLongLines::limitKeepsCharactersWhole()
{
    // The first word and the spaces fill limit - 1 units, so the emoji's two halves sit at limit -
    // 1 and limit. A plain cut would leave a lone half at the end, and in such invalid text the
    // engine finds no match, which would cost the first @media its colour. The second @media lies
    // beyond the limit and stays plain.
    const QString line = QStringLiteral("@media") + QString(limit - 7, QLatin1Char(' '))
        + QStringLiteral("😀 @media");
    const Highlighted highlighted(planned<CssHighlighter>(), line);
    QCOMPARE(describeBlock(highlighted.block(0),
                           {{QStringLiteral("at"), formatOf(HighlightStyle::Directive)}}),
             QStringLiteral("0-5 at"));
}

void TestLongLines::escapedQuoteLines_data()
{
    QTest::addColumn<Factory>("planned");
    QTest::addColumn<Factory>("reference");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("stringStart");
    QTest::addColumn<int>("stringLength");

    // 9000 pairs of backslash and quote, 18,000 characters. Inside a string each pair is an escape
    // and can't close it.
    const QString quotes = QStringLiteral("\\\"").repeated(9000);
    // A string length of 0 stands for a line on which no string may be coloured.
    QTest::newRow("C, unclosed") << planned<CppHighlighter>() << reference<CppHighlighter>()
                                 << QStringLiteral("x = \"") + quotes + QStringLiteral(" 1;") << 0
                                 << 0;
    // The string starts at column 4 and is 1 + 18,000 + 1 characters long, with both its quotes.
    QTest::newRow("C, closed") << planned<CppHighlighter>() << reference<CppHighlighter>()
                               << QStringLiteral("x = \"") + quotes + QStringLiteral("\" 1;") << 4
                               << 18002;
    QTest::newRow("PHP, unclosed")
        << planned<PhpHighlighter>() << reference<PhpHighlighter>()
        << QStringLiteral("<?php $x = \"") + quotes + QStringLiteral(" 1;") << 0 << 0;
    QTest::newRow("PHP, closed") << planned<PhpHighlighter>() << reference<PhpHighlighter>()
                                 << QStringLiteral("<?php $x = '") + quotes + QStringLiteral("' 1;")
                                 << 11 << 18002;
    // The single quote at column 4 is never closed. Matching resumes behind it, passes the
    // backslash at 5 and opens at the double quote at 6; the remaining 8999 pairs and the final
    // quote give 1 + 17,998 + 1 = 18,000 characters.
    QTest::newRow("CSS, both quotes")
        << planned<CssHighlighter>() << reference<CssHighlighter>()
        << QStringLiteral("a{b:'") + quotes + QStringLiteral("\"}") << 6 << 18000;
}

// An unclosed string followed by many escaped quotes gets the same colours as
// from the engine, one rule after the other; the number after it is coloured.
void TestLongLines::escapedQuoteLines()
{
    // These two locals hide the function templates of the same names within this method.
    QFETCH(Factory, planned);
    QFETCH(Factory, reference);
    QFETCH(QString, line);
    QFETCH(int, stringStart);
    QFETCH(int, stringLength);

    const Highlighted fast(planned, line);
    const Highlighted slow(reference, line);
    QCOMPARE(firstDifference(*slow.document, *fast.document), QString());
    const QList<QTextCharFormat> formats = characterFormats(fast.block(0));
    if (stringLength > 0) {
        QCOMPARE(formats.mid(stringStart, stringLength),
                 QList<QTextCharFormat>(stringLength, formatOf(HighlightStyle::String)));
    } else {
        QVERIFY(!formats.contains(formatOf(HighlightStyle::String)));
    }
    // The digit stands just before the final semicolon, hence size - 2. The CSS row ends
    // differently and is left out here.
    if (line.endsWith(QLatin1String(" 1;")))
        QCOMPARE(formats.at(line.size() - 2), formatOf(HighlightStyle::Number));
}

// A string that reaches nearly to the limit is coloured whole, and the rules after
// it still colour the rest of the coloured part.
void TestLongLines::stringUpToTheLimitIsFollowedByColours()
{
    // The string is limit - 38 characters long and the tail 27, so the line ends 11 characters
    // short of the limit and nothing is cut off.
    const QString string
        = QStringLiteral("\"") + QString(limit - 40, QLatin1Char('a')) + QStringLiteral("\"");
    const QString line = string + QStringLiteral(" 10px !important 'x' @media");
    for (const Factory &create : {planned<CssHighlighter>(), reference<CssHighlighter>()}) {
        const Highlighted highlighted(create, line);
        const QList<QTextCharFormat> formats = characterFormats(highlighted.block(0));
        const int after = int(string.size());
        QCOMPARE(formats.mid(0, after),
                 QList<QTextCharFormat>(after, formatOf(HighlightStyle::String)));
        // Offsets into the tail, counted from the space behind the string: 10px starts at 1,
        // !important at 6, 'x' at 17 and @media at 21.
        QCOMPARE(formats.at(after + 1), formatOf(HighlightStyle::Number));
        QCOMPARE(formats.at(after + 6), formatOf(HighlightStyle::Important));
        QCOMPARE(formats.at(after + 17), formatOf(HighlightStyle::String));
        QCOMPARE(formats.at(after + 21), formatOf(HighlightStyle::Directive));
    }
}

QUELLTOR_TEST_MAIN(TestLongLines)
#include "tst_longlines.moc"
