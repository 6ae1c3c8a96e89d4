/*
 * Checks the arithmetic of the Indentation functions with table-driven Qt tests. Each test has a
 * partner ending in _data that fills a table; Qt Test calls the partner first and then the test
 * once per row, where QFETCH reads the columns by name and type. The rows hold plain numbers and
 * strings, so no editor or document is needed. The last test chains two calls: it measures the
 * indentation of a line and feeds that width to the function that builds the new one.
 */
#include "testsupport.h"

#include "editor/indentation.h"

// The arithmetic behind Tab, Shift+Tab, Backspace and Return, line by line.
class TestIndentation : public QObject
{
    Q_OBJECT

private slots:
    void spacesToNextStop_data();
    void spacesToNextStop();
    void level_data();
    void level();
    void unindentCount_data();
    void unindentCount();
    void backspaceCount_data();
    void backspaceCount();
    void copiedIndent_data();
    void copiedIndent();
};

void TestIndentation::spacesToNextStop_data()
{
    // Column names and types must match the QFETCH calls in the test, because a mismatch shows up
    // at run time and not when compiling.
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("tabSize");
    QTest::addColumn<int>("spaces");
    // The result is the distance to the next stop: from column 2 with size 4 it is 4 - 2 = 2, and
    // from column 7 with size 8 it is 1.
    QTest::newRow("column 2, tab size 4") << 2 << 4 << 2;
    QTest::newRow("column 4, tab size 4 gives a whole level") << 4 << 4 << 4;
    QTest::newRow("column 0, tab size 3") << 0 << 3 << 3;
    QTest::newRow("column 7, tab size 8") << 7 << 8 << 1;
    QTest::newRow("tab size 1") << 5 << 1 << 1;
    // Sizes of 0 and below need an answer of their own, since a remainder by 0 is undefined.
    QTest::newRow("tab size 0 inserts nothing") << 2 << 0 << 0;
    QTest::newRow("negative tab size inserts nothing") << 2 << -5 << 0;
}

void TestIndentation::spacesToNextStop()
{
    QFETCH(int, column);
    QFETCH(int, tabSize);
    QFETCH(int, spaces);
    QCOMPARE(Indentation::spacesToNextStop(column, tabSize), spaces);
}

void TestIndentation::level_data()
{
    QTest::addColumn<int>("tabSize");
    QTest::addColumn<bool>("useSpaces");
    QTest::addColumn<QString>("level");
    QTest::newRow("four spaces") << 4 << true << "    ";
    QTest::newRow("two spaces") << 2 << true << "  ";
    QTest::newRow("tabs mode") << 4 << false << "\t";
    // In tabs mode a level is one tab character whatever the size, while spaces mode with a size
    // of 0 or less gives an empty string.
    QTest::newRow("tabs mode, tab size 0") << 0 << false << "\t";
    QTest::newRow("spaces, tab size 0") << 0 << true << "";
    QTest::newRow("spaces, negative tab size") << -3 << true << "";
}

void TestIndentation::level()
{
    QFETCH(int, tabSize);
    QFETCH(bool, useSpaces);
    QFETCH(QString, level);
    QCOMPARE(Indentation::level(tabSize, useSpaces), level);
}

void TestIndentation::unindentCount_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("tabSize");
    QTest::addColumn<bool>("useSpaces");
    QTest::addColumn<int>("removed");
    QTest::newRow("6 spaces remove a level") << "      x" << 4 << true << 4;
    QTest::newRow("2 spaces remove both") << "  x" << 4 << true << 2;
    // The tab ends the run of spaces, so 1 goes although a level has 4.
    QTest::newRow("spaces stop at a tab") << " \t x" << 4 << true << 1;
    QTest::newRow("leading tab in spaces mode stays") << "\tx" << 4 << true << 0;
    QTest::newRow("leading tab in tabs mode goes") << "\t\tx" << 4 << false << 1;
    QTest::newRow("leading spaces in tabs mode stay") << "    x" << 4 << false << 0;
    QTest::newRow("empty line") << "" << 4 << true << 0;
    QTest::newRow("empty line, tabs mode") << "" << 4 << false << 0;
    QTest::newRow("spaces, tab size 0 removes nothing") << "    x" << 0 << true << 0;
    QTest::newRow("line of spaces only") << "   " << 4 << true << 3;
}

void TestIndentation::unindentCount()
{
    QFETCH(QString, line);
    QFETCH(int, tabSize);
    QFETCH(bool, useSpaces);
    QFETCH(int, removed);
    QCOMPARE(Indentation::unindentCount(line, tabSize, useSpaces), removed);
}

void TestIndentation::backspaceCount_data()
{
    QTest::addColumn<QString>("leftOfCursor");
    QTest::addColumn<int>("tabSize");
    QTest::addColumn<int>("removed"); // 0: the ordinary Backspace
    QTest::newRow("8 spaces go back a level") << "        " << 4 << 4;
    QTest::newRow("6 spaces go back to column 4") << "      " << 4 << 2;
    QTest::newRow("one space") << " " << 4 << 1;
    QTest::newRow("text then spaces") << "ab  " << 4 << 0;
    // The tab counts as one character here: 1 + 3 = 4, a whole level, so all 4 go. Expanded to
    // column 4 it would make 7, and only 3 would go.
    QTest::newRow("tab and 3 spaces count as whitespace") << "\t   " << 4 << 4;
    QTest::newRow("column 0") << "" << 4 << 0;
    QTest::newRow("tab size 0") << "        " << 0 << 0;
    QTest::newRow("negative tab size") << "        " << -5 << 0;
    // The stop before column 8 is column 0 when the size is 64, so the whole run goes.
    QTest::newRow("tab size beyond the column") << "        " << 64 << 8;
}

void TestIndentation::backspaceCount()
{
    QFETCH(QString, leftOfCursor);
    QFETCH(int, tabSize);
    QFETCH(int, removed);
    QCOMPARE(Indentation::backspaceCount(leftOfCursor, tabSize), removed);
}

void TestIndentation::copiedIndent_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("tabSize");
    QTest::addColumn<bool>("useSpaces");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("inserted");
    QTest::newRow("8 spaces") << "        x" << 4 << true << 8 << "        ";
    QTest::newRow("8 spaces in tabs mode") << "        x" << 4 << false << 8 << "\t\t";
    // 6 / 4 gives one tab, and the 2 columns left over are not filled with spaces.
    QTest::newRow("6 spaces in tabs mode drop the remainder")
        << "      x" << 4 << false << 6 << "\t";
    // The tab adds 4 wherever it stands, so the width is 1 + 4 = 5 and not the column 4 where it
    // would end on screen.
    QTest::newRow("a tab counts a full level") << " \tx" << 4 << true << 5 << "     ";
    QTest::newRow("no indentation") << "x" << 4 << true << 0 << "";
    QTest::newRow("only spaces") << "    " << 4 << true << 4 << "    ";
    QTest::newRow("3 spaces in tabs mode give no tab") << "   x" << 4 << false << 3 << "";
    QTest::newRow("tabs mode, tab size 0") << "\tx" << 0 << false << 0 << "";
    QTest::newRow("spaces mode, tab size 0 copies spaces") << "  \tx" << 0 << true << 2 << "  ";
    // Measuring stops at the no-break space, so the ordinary space behind it is not counted and
    // the width stays 2.
    QTest::newRow("no-break space ends the indentation")
        << QStringLiteral("  \u00a0 x") << 4 << true << 2 << "  ";
}

void TestIndentation::copiedIndent()
{
    QFETCH(QString, line);
    QFETCH(int, tabSize);
    QFETCH(bool, useSpaces);
    QFETCH(int, width);
    QFETCH(QString, inserted);
    const int measured = Indentation::copiedWidth(line, tabSize, 1 << 20);
    // A wrong width ends the row here, before it can show up as a wrong string below.
    QCOMPARE(measured, width);
    QCOMPARE(Indentation::copiedIndent(measured, tabSize, useSpaces), inserted);
}

QUELLTOR_TEST_MAIN(TestIndentation)
#include "tst_indentation.moc"
