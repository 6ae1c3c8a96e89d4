/*
 * Checks the character format that formatOf returns for a highlighting style: its text colour,
 * whether it is bold or italic, and that it sets no further property. The data method fills a
 * table with one row for a style, and the test method runs once for a row, fetching the cells by
 * column name, so the names in both methods must agree. A style without a row here goes unchecked.
 */
#include "highlight/highlightstyle.h"

#include "testsupport.h"

#include <QBrush>
#include <QColor>
#include <QFont>

Q_DECLARE_METATYPE(HighlightStyle)

// The one table of the highlighting colours, the same in both themes.
class TestHighlightStyle : public QObject
{
    Q_OBJECT

private slots:
    void formatOfEveryStyle_data();
    void formatOfEveryStyle();
};

void TestHighlightStyle::formatOfEveryStyle_data()
{
    QTest::addColumn<HighlightStyle>("style");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");

    QTest::newRow("keyword") << HighlightStyle::Keyword << "#569CD6" << true << false;
    QTest::newRow("tag") << HighlightStyle::Tag << "#569CD6" << false << false;
    QTest::newRow("directive") << HighlightStyle::Directive << "#C586C0" << false << false;
    QTest::newRow("PHP tag") << HighlightStyle::PhpTag << "#C586C0" << true << false;
    QTest::newRow("string") << HighlightStyle::String << "#CE9178" << false << false;
    QTest::newRow("number") << HighlightStyle::Number << "#B5CEA8" << false << false;
    QTest::newRow("comment") << HighlightStyle::Comment << "#6A9955" << false << true;
    QTest::newRow("selector") << HighlightStyle::Selector << "#D7BA7D" << false << false;
    QTest::newRow("name") << HighlightStyle::Name << "#9CDCFE" << false << false;
    QTest::newRow("important") << HighlightStyle::Important << "#F44747" << true << false;
    QTest::newRow("document type") << HighlightStyle::DocumentType << "#808080" << false << false;
    QTest::newRow("built-in") << HighlightStyle::Builtin << "#DCDCAA" << false << false;
}

void TestHighlightStyle::formatOfEveryStyle()
{
    QFETCH(HighlightStyle, style);
    QFETCH(QString, colour);
    QFETCH(bool, bold);
    QFETCH(bool, italic);

    const QTextCharFormat format = formatOf(style);
    // A format without a foreground returns a brush of style NoBrush whose colour is black, so the
    // solid pattern shows that a colour was set at all.
    QCOMPARE(format.foreground().style(), Qt::SolidPattern);
    // QColor::name gives lower-case digits such as #569cd6, while the table holds upper-case ones.
    QCOMPARE(format.foreground().color().name().toUpper(), colour);
    QCOMPARE(format.fontWeight() == QFont::Bold, bold);
    QCOMPARE(format.fontItalic(), italic);
    // Nothing else: the editor's font and background show through.
    QCOMPARE(format.properties().size(), 1 + int(bold) + int(italic));
}

QUELLTOR_TEST_MAIN(TestHighlightStyle)
#include "tst_highlightstyle.moc"
