/*
 * Checks which characters CppHighlighter colours and which state it leaves on each line. Most
 * cases are table rows made of a text, the expected colours and the expected block states, with
 * names() translating the short names in the rows into formats. The rows also settle which rule
 * wins where two match the same characters. A separate test edits a live document, because a block
 * comment opened or closed on one line changes the colours of the lines below it.
 */
#include "highlight/cpphighlighter.h"

#include "highlighttestsupport.h"
#include "testsupport.h"

class TestCppHighlighter : public ColourTableTest<CppHighlighter>
{
    Q_OBJECT

private slots:
    void editsSpreadAndRetractBlockComments();

private:
    void addColourRows() override;
    FormatNames names() const override;
};

// The rows and the editing test both use these names, so a name that appears in an expectation has
// to be listed here.
FormatNames TestCppHighlighter::names() const
{
    return {
        {QStringLiteral("kw"), formatOf(HighlightStyle::Keyword)},
        {QStringLiteral("pre"), formatOf(HighlightStyle::Directive)},
        {QStringLiteral("str"), formatOf(HighlightStyle::String)},
        {QStringLiteral("num"), formatOf(HighlightStyle::Number)},
        {QStringLiteral("cmt"), formatOf(HighlightStyle::Comment)},
    };
}

void TestCppHighlighter::addColourRows()
{
    // Colours are written as first and last column, counted from 0 and both included; a bar
    // separates lines. The last string holds one state per line: 1 when a block comment is still
    // open at its end, otherwise 0.
    QTest::newRow("newer keywords") << "nullptr co_await char8_t"
                                    << "0-6 kw, 8-15 kw, 17-23 kw"
                                    << "0";
    // An empty colour string demands that nothing at all is coloured, so these words must stay
    // plain.
    QTest::newRow("library names, wrong case, longer words")
        << "NULL TRUE Int interface size_t string"
        << ""
        << "0";
    QTest::newRow("keyword only as a whole word") << "int interface; int_ x_int"
                                                  << "0-2 kw"
                                                  << "0";
    // and_eq has to be coloured in full, 20-25, although its beginning is itself a keyword.
    QTest::newRow("every keyword of the list")
        << "alignas alignof and and_eq asm auto bitand bitor bool break case catch char"
        << "0-6 kw, 8-14 kw, 16-18 kw, 20-25 kw, 27-29 kw, 31-34 kw, 36-41 kw, 43-47 kw, "
           "49-52 kw, 54-58 kw, 60-63 kw, 65-69 kw, 71-74 kw"
        << "0";
    QTest::newRow("last keywords of the list") << "xor_eq override final"
                                               << "0-5 kw, 7-14 kw, 16-20 kw"
                                               << "0";
    // The match starts at the beginning of the line, so the two leading blanks are coloured as
    // well: 0-10 runs from the first blank to the end of define.
    QTest::newRow("indented directive with blanks after the hash") << "  #  define X 1"
                                                                   << "0-10 pre, 14-14 num"
                                                                   << "0";
    QTest::newRow("hash in the middle of a line") << "x = a # b"
                                                  << ""
                                                  << "0";
    QTest::newRow("include with quotes") << "#include \"foo.h\""
                                         << "0-7 pre, 9-15 str"
                                         << "0";
    // Only quoted names get the string colour; the name in angle brackets stays plain.
    QTest::newRow("include with angle brackets") << "#include <vector>"
                                                 << "0-7 pre"
                                                 << "0";
    // The escaped quote at column 7 does not end the string, which runs on to the quote at column
    // 9.
    QTest::newRow("string with escaped quote") << "s = \"a\\\"b\";"
                                               << "4-9 str"
                                               << "0";
    // Without a closing quote there is no string, so even the opening quote stays plain.
    QTest::newRow("unclosed string") << "s = \"abc"
                                     << ""
                                     << "0";
    QTest::newRow("character literal with escape") << "c = '\\'';"
                                                   << "4-7 str"
                                                   << "0";
    QTest::newRow("numbers") << "0x1Fu 42 3.14 1e10 2.5e-3f"
                             << "0-4 num, 6-7 num, 9-12 num, 14-17 num, 19-25 num"
                             << "0";
    QTest::newRow("digits inside identifiers") << "x1 = a2b + _3;"
                                               << ""
                                               << "0";
    QTest::newRow("keyword inside a string") << "\"return\" return"
                                             << "0-7 str, 9-14 kw"
                                             << "0";
    QTest::newRow("keyword inside a line comment") << "return; // return"
                                                   << "0-5 kw, 8-16 cmt"
                                                   << "0";
    // The comment colour wins over the string from the slashes at column 10 to the end of the
    // line, the closing quote and the semicolon included.
    QTest::newRow("two slashes inside a string") << "s = \"http://x\";"
                                                 << "4-9 str, 10-14 cmt"
                                                 << "0";
    QTest::newRow("block comment over three lines") << "a /* int\nint x;\nstill */ int b;"
                                                    << "2-7 cmt | 0-5 cmt | 0-7 cmt, 9-11 kw"
                                                    << "1 1 0";
    // The empty line has no colour range, yet it must pass state 1 on, or the third line would not
    // know that it begins inside a comment.
    QTest::newRow("empty line inside a block comment") << "/*\n\n*/"
                                                       << "0-1 cmt |  | 0-1 cmt"
                                                       << "1 1 0";
    // The star at column 1 serves both delimiters, so the comment is already over at column 2 and
    // int is a keyword again.
    QTest::newRow("slash right after the opening delimiter closes it") << "/*/ int"
                                                                       << "0-2 cmt, 4-6 kw"
                                                                       << "0";
    QTest::newRow("two closed comments on one line") << "/* a */ int /* b */"
                                                     << "0-6 cmt, 8-10 kw, 12-18 cmt"
                                                     << "0";
    // An opening delimiter counts even behind two slashes: the first line ends in state 1, and the
    // second is a comment up to column 8.
    QTest::newRow("block comment opened after a line comment") << "// note /*\nint x; */ int"
                                                               << "0-9 cmt | 0-8 cmt, 10-12 kw"
                                                               << "1 0";
    // In the last line #x stays plain because the closing delimiter stands before the hash, which
    // is therefore not first on its line.
    QTest::newRow("directive and string inside a block comment") << "/*\n#include \"a\"\n*/ #x"
                                                                 << "0-1 cmt | 0-11 cmt | 0-1 cmt"
                                                                 << "1 1 0";
}

void TestCppHighlighter::editsSpreadAndRetractBlockComments()
{
    // One document is edited three times, each step building on the text the one before left
    // behind.
    QTextDocument document;
    CppHighlighter highlighter(&document);
    highlightText(document, highlighter, QStringLiteral("int a;\nint b;\nint c;"));
    QCOMPARE(describeDocument(document, names()), QStringLiteral("0-2 kw | 0-2 kw | 0-2 kw"));

    QTextCursor cursor(document.findBlockByNumber(0));
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.insertText(QStringLiteral(" /*"));
    // Only the first line was edited, but its state went from 0 to 1, which makes
    // QSyntaxHighlighter go on to the next line, and so on to the end.
    QCOMPARE(describeDocument(document, names()),
             QStringLiteral("0-2 kw, 7-8 cmt | 0-5 cmt | 0-5 cmt"));
    QCOMPARE(blockStates(document), QStringLiteral("1 1 1"));

    cursor = QTextCursor(document.findBlockByNumber(1));
    cursor.insertText(QStringLiteral("*/"));
    QCOMPARE(describeDocument(document, names()),
             QStringLiteral("0-2 kw, 7-8 cmt | 0-1 cmt, 2-4 kw | 0-2 kw"));
    // The second line now ends in state 0, so the third one is recoloured and gets its keyword
    // back.
    QCOMPARE(blockStates(document), QStringLiteral("1 0 0"));

    cursor = QTextCursor(document.findBlockByNumber(0));
    cursor.movePosition(QTextCursor::EndOfBlock);
    // Two deletions remove the star and the slash; the blank before them stays.
    cursor.deletePreviousChar();
    cursor.deletePreviousChar();
    // The second line changes colour without being edited: with no comment open above, its closing
    // delimiter is plain text. Its own state stays 0, so the third line needs no new colouring.
    QCOMPARE(describeDocument(document, names()), QStringLiteral("0-2 kw | 2-4 kw | 0-2 kw"));
    QCOMPARE(blockStates(document), QStringLiteral("0 0 0"));
}

QUELLTOR_TEST_MAIN(TestCppHighlighter)
#include "tst_cpphighlighter.moc"
