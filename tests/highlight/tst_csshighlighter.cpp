/*
 * Checks the colours CssHighlighter gives to selectors, properties, values, at-rules and comments,
 * each row pairing a text with expected column ranges and block states. The highlighter matches
 * patterns without parsing CSS, so several rows record what follows from that, such as a selector
 * read as a property. Others fix which colour wins where matches overlap. The class adds only rows
 * and names; running them is left to the base class.
 */
#include "highlight/csshighlighter.h"

#include "highlighttestsupport.h"
#include "testsupport.h"

class TestCssHighlighter : public ColourTableTest<CssHighlighter>
{
    Q_OBJECT

private:
    void addColourRows() override;
    FormatNames names() const override;
};

// Colour values and strings look alike, so they share one name here.
FormatNames TestCssHighlighter::names() const
{
    // Short names used in the rows, each tied to the format it stands for.
    return {
        {QStringLiteral("sel"), formatOf(HighlightStyle::Selector)},
        {QStringLiteral("prop"), formatOf(HighlightStyle::Name)},
        {QStringLiteral("str"), formatOf(HighlightStyle::String)},
        {QStringLiteral("num"), formatOf(HighlightStyle::Number)},
        {QStringLiteral("imp"), formatOf(HighlightStyle::Important)},
        {QStringLiteral("at"), formatOf(HighlightStyle::Directive)},
        {QStringLiteral("cmt"), formatOf(HighlightStyle::Comment)},
    };
}

void TestCssHighlighter::addColourRows()
{
    // A name counts as a selector when a comma or an opening brace follows. The blank before the
    // brace belongs to the match, so h2 at 4-5 is coloured up to 6.
    QTest::newRow("list of simple selectors") << "h1, h2 {"
                                              << "0-1 sel, 4-6 sel"
                                              << "0";
    QTest::newRow("descendant selector colours the last name only") << "div p {"
                                                                    << "4-5 sel"
                                                                    << "0";
    QTest::newRow("class and id selectors") << ".note, #main {"
                                            << "0-4 sel, 7-12 sel"
                                            << "0";
    // The colour value wins over the selector on #abc, which leaves only the blank at column 4 in
    // the selector colour.
    QTest::newRow("id selector of hexadecimal letters") << "#abc {"
                                                        << "0-3 str, 4-4 sel"
                                                        << "0";
    QTest::newRow("property and colour with letters") << "  color: #fff;"
                                                      << "2-6 prop, 9-12 str"
                                                      << "0";
    // The number wins over the colour value on the digits, so only the hash at column 7 keeps the
    // string colour.
    QTest::newRow("colour of digits only") << "color: #123456;"
                                           << "0-4 prop, 7-7 str, 8-13 num"
                                           << "0";
    QTest::newRow("numbers with units") << "margin: 10px 1.5em 2rem;"
                                        << "0-5 prop, 8-11 num, 13-17 num, 19-22 num"
                                        << "0";
    QTest::newRow("important marker") << "color: red !important;"
                                      << "0-4 prop, 11-20 imp"
                                      << "0";
    // screen stands before a brace and is therefore coloured like a selector, blank included.
    QTest::newRow("media query") << "@media screen {"
                                 << "0-5 at, 7-13 sel"
                                 << "0";
    QTest::newRow("import") << "@import \"a.css\";"
                            << "0-6 at, 8-14 str"
                            << "0";
    // The colon after a makes it look like a property, while :hover and the blank before the brace
    // get the selector colour.
    QTest::newRow("element with pseudo-class") << "a:hover {"
                                               << "0-0 prop, 1-7 sel"
                                               << "0";
    QTest::newRow("pseudo-element") << "p::first-line {"
                                    << "0-0 prop, 1-13 sel"
                                    << "0";
    // A colon directly followed by a word is taken for a pseudo-class, even in a value; with a
    // blank between them, as in "color: red", the word stays plain.
    QTest::newRow("colon and word inside a value") << "font:bold"
                                                   << "0-3 prop, 4-8 sel"
                                                   << "0";
    // The string wins over the number 10px, but the important marker and the at-rule win over the
    // string, which is thereby split into three ranges.
    QTest::newRow("strings keep important and at-rules but not numbers")
        << "content: \"10px !important @x\";"
        << "0-6 prop, 9-14 str, 15-24 imp, 25-25 str, 26-27 at, 28-28 str"
        << "0";
    // The comment ends at column 14 of the second line, and normal colouring resumes there: b and
    // its blank are a selector again.
    QTest::newRow("comment over two lines") << "/* a {\n color: red; */ b {"
                                            << "0-5 cmt | 0-14 cmt, 16-17 sel"
                                            << "1 0";
    QTest::newRow("everything inside a comment") << "/* @media #fff 10px !important */"
                                                 << "0-32 cmt"
                                                 << "0";
}

QUELLTOR_TEST_MAIN(TestCssHighlighter)
#include "tst_csshighlighter.moc"
