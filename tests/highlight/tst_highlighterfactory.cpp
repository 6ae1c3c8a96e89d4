/*
 * Checks which highlighter HighlighterFactory::createForFile picks for a path, who owns it and
 * that it starts colouring by itself. The choice is tested with paths alone; no such files need to
 * exist. The other tests tie the highlighter's life to that of its document and wait for its first
 * pass in the event loop.
 */
#include "highlight/highlighterfactory.h"
#include "highlight/syntaxhighlighter.h"

#include "testsupport.h"

#include <QPointer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

class TestHighlighterFactory : public QObject
{
    Q_OBJECT

private slots:
    void choosesByExtension_data();
    void choosesByExtension();
    void eachCallMakesANewHighlighterOwnedByTheDocument();
    void newHighlighterColoursTheDocument();
};

void TestHighlighterFactory::choosesByExtension_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("highlighter"); // class name, empty for none

    const QString cpp = QStringLiteral("CppHighlighter");
    const QString css = QStringLiteral("CssHighlighter");
    const QString html = QStringLiteral("HtmlHighlighter");
    const QString php = QStringLiteral("PhpHighlighter");
    // The suffixes that must get a highlighter, in lower case; the rows further down cover case,
    // several dots and names that get none.
    const QList<QPair<const char *, QString>> table = {
        {"c", cpp},      {"cc", cpp},   {"cpp", cpp},   {"cxx", cpp},   {"h", cpp},
        {"hpp", cpp},    {"hxx", cpp},  {"css", css},   {"html", html}, {"htm", html},
        {"xhtml", html}, {"php", php},  {"phtml", php}, {"php3", php},  {"php4", php},
        {"php5", php},   {"php7", php}, {"php8", php},
    };
    // Each suffix becomes both the row's name and the end of its path, for example "hpp" and
    // "/project/file.hpp".
    for (const auto &entry : table)
        QTest::addRow("%s", entry.first)
            << QStringLiteral("/project/file.") + QLatin1String(entry.first) << entry.second;

    QTest::newRow("upper-case C++ name") << "MAIN.CPP" << cpp;
    QTest::newRow("mixed-case HTML name") << "Index.HTM" << html;
    QTest::newRow("upper-case PHP suffix") << "page.PHP" << php;
    QTest::newRow("only the last dot counts") << "style.min.css" << css;
    // Only the text after the last dot decides, here "txt", so the php before it has no effect.
    QTest::newRow("PHP name ending in txt") << "archive.php.txt" << QString();
    QTest::newRow("no dot") << "Makefile" << QString();
    QTest::newRow("trailing dot") << "notes." << QString();
    // A dot in a folder name must not be taken for the start of a suffix.
    QTest::newRow("dot only in the folder name") << "src.cpp/README" << QString();
    QTest::newRow("JavaScript") << "app.js" << QString();
    QTest::newRow("JSON") << "data.json" << QString();
    QTest::newRow("plain text") << "readme.txt" << QString();
    QTest::newRow("XML") << "layout.xml" << QString();
    // php6 is left out on purpose of the expectations, although php5 and php7 are accepted.
    QTest::newRow("no php6") << "old.php6" << QString();
    QTest::newRow("relative path") << "../lib/util.hxx" << cpp;
}

void TestHighlighterFactory::choosesByExtension()
{
    QFETCH(QString, path);
    QFETCH(QString, highlighter);

    QTextDocument document;
    // The document owns the result, so the test must not delete it.
    SyntaxHighlighter *created = HighlighterFactory::createForFile(path, &document);
    if (highlighter.isEmpty()) {
        // No highlighter is the passing case here, so the message may read the class name only if
        // there is an object. The return then keeps the checks below from using a null pointer.
        QVERIFY2(!created, created ? created->metaObject()->className() : "");
        return;
    }
    QVERIFY(created);
    QCOMPARE(QString::fromLatin1(created->metaObject()->className()), highlighter);
    QCOMPARE(created->document(), &document);
}

void TestHighlighterFactory::eachCallMakesANewHighlighterOwnedByTheDocument()
{
    // A QPointer turns null when its object is deleted, which lets the test see the deletion after
    // the inner scope has ended.
    QPointer<SyntaxHighlighter> first;
    QPointer<SyntaxHighlighter> second;
    {
        QTextDocument document;
        first = HighlighterFactory::createForFile(QStringLiteral("a.c"), &document);
        second = HighlighterFactory::createForFile(QStringLiteral("a.c"), &document);
        QVERIFY(first);
        QVERIFY(second);
        // Two calls with the same path and document must give separate objects; an earlier
        // highlighter is neither reused nor removed.
        QVERIFY(first != second);
        QCOMPARE(first->parent(), &document);
        QCOMPARE(second->parent(), &document);
    }
    // Destroying the document at the end of the scope must have deleted both children.
    QVERIFY(!first);
    QVERIFY(!second);
}

void TestHighlighterFactory::newHighlighterColoursTheDocument()
{
    QTextDocument document;
    document.setPlainText(QStringLiteral("<?php echo $x; ?>"));
    QVERIFY(HighlighterFactory::createForFile(QStringLiteral("index.php"), &document));
    // Nothing here calls rehighlight, so the formats can come only from the highlighter's own
    // deferred first pass. QTRY_VERIFY runs the event loop until they appear or its time runs out.
    QTRY_VERIFY(!document.firstBlock().layout()->formats().isEmpty());
}

QUELLTOR_TEST_MAIN(TestHighlighterFactory)
#include "tst_highlighterfactory.moc"
