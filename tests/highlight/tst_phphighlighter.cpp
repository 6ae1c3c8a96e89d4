/*
 * Checks the colours of PHP pages line by line, together with the state each line hands to the
 * next. A row gives the source, the coloured spans with both end columns included and lines parted
 * by `|`, and one block state per line. In these rows state 0 means that the line ends in HTML, 2
 * inside a PHP region and 3 inside a block comment of a region. A separate test edits a document
 * after it was coloured, which rows with a fixed text cannot show.
 */
#include "highlight/phphighlighter.h"

#include "highlighttestsupport.h"
#include "testsupport.h"

// The two overrides supply the table and its vocabulary to the base class; the slot declared here
// adds the one case that needs an edit.
class TestPhpHighlighter : public ColourTableTest<PhpHighlighter>
{
    Q_OBJECT

private slots:
    void closingARegionRecoloursTheFollowingLines();

private:
    void addColourRows() override;
    FormatNames names() const override;
};

// HTML attribute names and PHP variables look alike, and so do HTML values and
// PHP strings; each pair shares one name here.
FormatNames TestPhpHighlighter::names() const
{
    // The rows are written in these short names, so a format that a new row mentions needs an
    // entry here first.
    return {
        {QStringLiteral("tag"), formatOf(HighlightStyle::Tag)},
        {QStringLiteral("kw"), formatOf(HighlightStyle::Keyword)},
        {QStringLiteral("php"), formatOf(HighlightStyle::PhpTag)},
        {QStringLiteral("var"), formatOf(HighlightStyle::Name)},
        {QStringLiteral("str"), formatOf(HighlightStyle::String)},
        {QStringLiteral("num"), formatOf(HighlightStyle::Number)},
        {QStringLiteral("cmt"), formatOf(HighlightStyle::Comment)},
        {QStringLiteral("ent"), formatOf(HighlightStyle::Selector)},
        {QStringLiteral("fn"), formatOf(HighlightStyle::Builtin)},
    };
}

void TestPhpHighlighter::addColourRows()
{
    // The opening tag takes the blank after it, hence 3-8 for five characters and a blank. The
    // semicolon at 19 has no colour and so is not listed.
    QTest::newRow("echo of a variable inside HTML")
        << "<p><?php echo $name; ?></p>"
        << "0-2 tag, 3-8 php, 9-12 kw, 14-18 var, 21-22 php, 23-26 tag"
        << "0";
    QTest::newRow("opening tag in upper case") << "<?PHP echo 1 ?>"
                                               << "0-5 php, 6-9 kw, 11-11 num, 13-14 php"
                                               << "0";
    QTest::newRow("short echo tag") << "<?= $x ?>"
                                    << "0-3 php, 4-5 var, 7-8 php"
                                    << "0";
    QTest::newRow("bare opening tag") << "<? echo ?>"
                                      << "0-2 php, 3-6 kw, 8-9 php"
                                      << "0";
    // The number colour replaces the string colour inside the quotes, leaving only the quotes at
    // 14 and 18 as string. The attribute name's span includes its equals sign at 13.
    QTest::newRow("XML declaration opens a region")
        << "<?xml version=\"1.0\"?>"
        << "0-1 php, 6-13 var, 14-14 str, 15-17 num, 18-18 str, 19-20 php"
        << "0";
    QTest::newRow("two regions on one line")
        << "<?= $a ?> and <?= $b ?>"
        << "0-3 php, 4-5 var, 7-8 php, 14-17 php, 18-19 var, 21-22 php"
        << "0";
    // A state describes the end of its line, so the fourth line gives 0 although it began in the
    // region. `<b>` is a string inside the quotes and a tag after the region.
    QTest::newRow("region over four lines")
        << "<?php\n$a = 1;\n$b = '<b>';\necho $a; ?> <b>"
        << "0-4 php | 0-1 var, 5-5 num | 0-1 var, 5-9 str | 0-3 kw, 5-6 var, 9-10 php, 12-14 tag"
        << "2 2 2 0";
    // The empty line has nothing to colour but must pass state 3 on, or the third line would not
    // start as a comment.
    QTest::newRow("block comment with an empty line in a region")
        << "<?php /* a\n\nb */ $x"
        << "0-5 php, 6-9 cmt |  | 0-3 cmt, 5-6 var"
        << "3 3 2";
    QTest::newRow("carried comment closed, region closed, second region opened")
        << "<?php /* c\nend */ ?> x <?php $y"
        << "0-5 php, 6-9 cmt | 0-5 cmt, 7-8 php, 12-17 php, 18-19 var"
        << "3 2";
    // The region closes at 13-14 in spite of the quotes. The later `?>` then stands in HTML, where
    // just its `>` at 20 is coloured, as a tag end.
    QTest::newRow("closing tag inside a string ends the region")
        << "<?php echo \"a?>b\"; ?>"
        << "0-5 php, 6-9 kw, 11-12 str, 13-14 php, 15-16 str, 20-20 tag"
        << "0";
    QTest::newRow("hash comment up to the closing tag")
        << "<?php $a = 1; # note ?> <i>"
        << "0-5 php, 6-7 var, 11-11 num, 14-20 cmt, 21-22 php, 24-26 tag"
        << "0";
    QTest::newRow("slash comment up to the closing tag") << "<?php // x ?>"
                                                         << "0-5 php, 6-10 cmt, 11-12 php"
                                                         << "0";
    QTest::newRow("names in both lists take the built-in colour")
        << "<?php isset($a); empty($b); unset($c);"
        << "0-5 php, 6-10 fn, 12-13 var, 17-21 fn, 23-24 var, 28-32 fn, 34-35 var"
        << "2";
    // Built-in names are coloured over line comments and strings, as here and in the next row, but
    // a block comment keeps its colour over them, as in the row after that.
    QTest::newRow("built-in name in a line comment") << "<?php // count"
                                                     << "0-5 php, 6-8 cmt, 9-13 fn"
                                                     << "2";
    QTest::newRow("built-in name in a string") << "<?php 'strlen'"
                                               << "0-5 php, 6-6 str, 7-12 fn, 13-13 str"
                                               << "2";
    QTest::newRow("built-in name in a block comment") << "<?php /* trim */"
                                                      << "0-5 php, 6-15 cmt"
                                                      << "2";
    // Unlike a PHP block comment, an unclosed HTML comment carries no state, so `<b>` on the next
    // line is a tag again.
    QTest::newRow("HTML comment ends with its line") << "<!-- note\n<b>"
                                                     << "0-8 cmt | 0-2 tag"
                                                     << "0 0";
    QTest::newRow("document type is not grey") << "<!DOCTYPE html>"
                                               << "14-14 tag"
                                               << "0";
    QTest::newRow("less-than and letter in code keeps the tag colour")
        << "<?php if ($a <b) ?>"
        << "0-5 php, 6-7 kw, 10-11 var, 13-14 tag, 17-18 php"
        << "0";
    // `ECHO` at 6-9 stays plain, while `NULL`, `TRUE` and `FALSE` are coloured in capitals. The
    // opening tag does ignore case, as an earlier row shows.
    QTest::newRow("keywords are case-sensitive")
        << "<?php ECHO NULL TRUE FALSE null"
        << "0-5 php, 11-14 kw, 16-19 kw, 21-25 kw, 27-30 kw"
        << "2";
    QTest::newRow("entity outside and inside a region") << "&amp; <?php $a; ?>"
                                                        << "0-4 ent, 6-11 php, 12-13 var, 16-17 php"
                                                        << "0";
}

// Only the first line is edited. The lines below can change solely because its state falls from 2
// to 0 and they are coloured anew from that.
void TestPhpHighlighter::closingARegionRecoloursTheFollowingLines()
{
    QTextDocument document;
    PhpHighlighter highlighter(&document);
    highlightText(document, highlighter, QStringLiteral("<?php\necho 1;\n<b>"));
    QCOMPARE(describeDocument(document, names()),
             QStringLiteral("0-4 php | 0-3 kw, 5-5 num | 0-2 tag"));
    QCOMPARE(blockStates(document), QStringLiteral("2 2 2"));

    QTextCursor cursor(document.findBlockByNumber(0));
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.insertText(QStringLiteral(" ?>"));
    // Tag, blank and closing tag share one format and so read as a single span, 0-7. `echo 1;` is
    // now HTML text and loses both of its colours.
    QCOMPARE(describeDocument(document, names()), QStringLiteral("0-7 php |  | 0-2 tag"));
    QCOMPARE(blockStates(document), QStringLiteral("0 0 0"));
}

QUELLTOR_TEST_MAIN(TestPhpHighlighter)
#include "tst_phphighlighter.moc"
