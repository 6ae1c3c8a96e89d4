/*
 * Checks the colours HtmlHighlighter gives to tags, attributes, values, entities, document types
 * and comments, with rows of text, expected column ranges and block states. Matching works on
 * patterns alone, so attributes and values are coloured in running text as well as in tags.
 * Comments are the one construct here that carries a state from line to line.
 */
#include "highlight/htmlhighlighter.h"

#include "highlighttestsupport.h"
#include "testsupport.h"

class TestHtmlHighlighter : public ColourTableTest<HtmlHighlighter>
{
    Q_OBJECT

private:
    void addColourRows() override;
    FormatNames names() const override;
};

FormatNames TestHtmlHighlighter::names() const
{
    // The styles are shared with other languages: attributes use Name, as CSS properties do, and
    // entities use Selector.
    return {
        {QStringLiteral("tag"), formatOf(HighlightStyle::Tag)},
        {QStringLiteral("attr"), formatOf(HighlightStyle::Name)},
        {QStringLiteral("val"), formatOf(HighlightStyle::String)},
        {QStringLiteral("doc"), formatOf(HighlightStyle::DocumentType)},
        {QStringLiteral("ent"), formatOf(HighlightStyle::Selector)},
        {QStringLiteral("cmt"), formatOf(HighlightStyle::Comment)},
    };
}

void TestHtmlHighlighter::addColourRows()
{
    // The equals sign belongs to the attribute, so href at 3-6 is coloured up to 7; the value
    // includes its quotes.
    QTest::newRow("link with attribute") << "<a href=\"x.html\">Link</a>"
                                         << "0-1 tag, 3-7 attr, 8-15 val, 16-16 tag, 21-24 tag"
                                         << "0";
    QTest::newRow("self-closing tag") << "<br/>"
                                      << "0-4 tag"
                                      << "0";
    QTest::newRow("names with colon and hyphen, single quotes")
        << "<svg xml:lang=\"de\" data-x='1'>"
        << "0-3 tag, 5-13 attr, 14-17 val, 19-25 attr, 26-28 val, 29-29 tag"
        << "0";
    // Outside any tag, a quoted word is still a value and x= still an attribute, but the unquoted
    // 1 stays plain.
    QTest::newRow("running text") << "He said \"hi\" and x=1"
                                  << "8-11 val, 17-18 attr"
                                  << "0";
    QTest::newRow("document type in upper case") << "<!DOCTYPE html>"
                                                 << "0-14 doc"
                                                 << "0";
    QTest::newRow("document type in lower case") << "<!doctype html>"
                                                 << "0-14 doc"
                                                 << "0";
    // The last of the four has an upper-case X and gets no range.
    QTest::newRow("entities; upper-case X is not one") << "&amp; &#169; &#x00A9; &#X00A9;"
                                                       << "0-4 ent, 6-11 ent, 13-20 ent"
                                                       << "0";
    // The tag on the second line takes the comment colour, and the states stay 1 until the fourth
    // line closes the comment at column 4.
    QTest::newRow("comment over four lines") << "<!-- a\n<b>\nc\nd --> <i>"
                                             << "0-5 cmt | 0-2 cmt | 0-0 cmt | 0-4 cmt, 6-8 tag"
                                             << "1 1 1 0";
    QTest::newRow("comment between tags on one line") << "<p><!-- <b> --></p>"
                                                      << "0-2 tag, 3-14 cmt, 15-18 tag"
                                                      << "0";
}

QUELLTOR_TEST_MAIN(TestHtmlHighlighter)
#include "tst_htmlhighlighter.moc"
