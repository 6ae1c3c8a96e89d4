/*
 * Loads a file named source.c into a CodeEditor, saves it under another name and checks that the
 * highlighter changes with the name. The text holds echo, a keyword in PHP only, and int, a
 * keyword in C and C++ only, so the colours of the two words tell which highlighter is at work.
 * highlighterClass() looks at the object attached to the document and colourAt() at the colours on
 * the first line. The object is compared at once, while the colours may need the event loop.
 */
#include "core/settings.h"
#include "editor/codeeditor.h"
#include "highlight/highlightstyle.h"
#include "highlight/syntaxhighlighter.h"

#include "testsupport.h"

#include <QFile>
#include <QFileDialog>
#include <QTextBlock>
#include <QTextLayout>

// The editor picks its highlighter from the file name when it loads and again when the
// file is saved under a new name.
class TestHighlighterSwitch : public QObject
{
    Q_OBJECT

private slots:
    void saveAsSwitchesTheColouringAtOnce_data();
    void saveAsSwitchesTheColouringAtOnce();

private:
    static QString highlighterClass(CodeEditor &editor);
    static QString colourAt(CodeEditor &editor, int column);
    // Shared by all rows, which write source.c anew each time; the directory is deleted along with
    // the test object.
    QTemporaryDir folder;
};

QString TestHighlighterSwitch::highlighterClass(CodeEditor &editor)
{
    // The highlighter is found as a child object of the document.
    const auto highlighters = editor.document()->findChildren<SyntaxHighlighter *>();
    if (highlighters.isEmpty())
        return QStringLiteral("none");
    // Two at once would mean that the old highlighter was still attached after the switch.
    if (highlighters.size() > 1)
        return QStringLiteral("several");
    return QString::fromLatin1(highlighters.first()->metaObject()->className());
}

QString TestHighlighterSwitch::colourAt(CodeEditor &editor, int column)
{
    const QTextBlock block = editor.document()->firstBlock();
    // QSyntaxHighlighter keeps its colours in the block's layout and not in the text's own
    // character formats, so they have to be read here.
    for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
        if (column >= range.start && column < range.start + range.length)
            return range.format == formatOf(HighlightStyle::Keyword) ? QStringLiteral("keyword")
                                                                     : QStringLiteral("other");
    }
    return QStringLiteral("plain");
}

void TestHighlighterSwitch::saveAsSwitchesTheColouringAtOnce_data()
{
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QString>("highlighter");
    QTest::addColumn<QString>("echoColour");
    QTest::addColumn<QString>("intColour");
    QTest::newRow("c to php") << "page.php"
                              << "PhpHighlighter"
                              << "keyword"
                              << "plain";
    // No highlighter may remain, and the keyword colour int had before must be gone too.
    QTest::newRow("c to txt") << "notes.txt"
                              << "none"
                              << "plain"
                              << "plain";
    // The upper-case ending has to select the same highlighter as the lower-case one.
    QTest::newRow("c to upper-case CPP") << "MAIN.CPP"
                                         << "CppHighlighter"
                                         << "plain"
                                         << "keyword";
}

void TestHighlighterSwitch::saveAsSwitchesTheColouringAtOnce()
{
    QFETCH(QString, newName);
    QFETCH(QString, highlighter);
    QFETCH(QString, echoColour);
    QFETCH(QString, intColour);

    // "<?php echo" puts echo at column 6, "int" at column 11.
    const QString source = folder.filePath(QStringLiteral("source.c"));
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<?php echo int ?>\n");
    // Closing writes out what QFile still buffers, so that the editor reads the whole text.
    file.close();

    // Declared before the editor and so destroyed after it, since the editor is given a pointer to
    // it.
    Settings settings;
    CodeEditor editor(&settings);
    QVERIFY(editor.loadFile(source));
    QCOMPARE(highlighterClass(editor), QStringLiteral("CppHighlighter"));
    QTRY_COMPARE(colourAt(editor, 11), QStringLiteral("keyword"));
    QCOMPARE(colourAt(editor, 6), QStringLiteral("plain"));

    const QString target = folder.filePath(newName);
    // Has to exist before saveFileAs() is called, because the file dialog is answered while that
    // call is running.
    ModalAnswerer answerer(
        [target](QWidget *widget) { ModalAnswerer::chooseFile(widget, target); });
    editor.saveFileAs();
    // Exactly one dialog: none would mean no name was asked for, a second one an unexpected
    // question.
    QCOMPARE(answerer.answered, 1);
    QCOMPARE(editor.filePath, target);
    QCOMPARE(highlighterClass(editor), highlighter);
    // The new highlighter colours the document from the event loop; wait for the
    // coloured character of each case before checking the uncoloured one.
    QTRY_COMPARE(colourAt(editor, 6), echoColour);
    QTRY_COMPARE(colourAt(editor, 11), intColour);
    // In the CPP row echo is expected plain and passes the first check even before any colouring;
    // once int is a keyword the line has been coloured, and the second look counts.
    QCOMPARE(colourAt(editor, 6), echoColour);
    QVERIFY(QFile::exists(target));
}

QUELLTOR_TEST_MAIN(TestHighlighterSwitch)
#include "tst_highlighterswitch.moc"
