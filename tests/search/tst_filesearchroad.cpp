/*
 * Drives the search panel inside an EditorPanel by key presses and checks that Return on a hit
 * opens the file with the caret at the start of the line named in the tree. The data function
 * supplies a file's bytes with the expected line number and text, and the test runs once per row
 * in a fresh temporary folder. Each row holds the needle once, so the steps can rely on one file
 * entry with one hit below it.
 */
#include "testsupport.h"

#include "core/settings.h"
#include "editor/codeeditor.h"
#include "editor/editorpanel.h"
#include "search/filesearchpanel.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTextBlock>
#include <QTreeWidget>

// The road from a hit in the search-in-files tree to the editor: the line that the tree
// shows is the line on which the caret lands.
class TestFileSearchRoad : public QObject
{
    Q_OBJECT

private slots:
    void caretLandsOnTheLineTheTreeShows_data();
    void caretLandsOnTheLineTheTreeShows();
};

void TestFileSearchRoad::caretLandsOnTheLineTheTreeShows_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("text");

    QTest::newRow("lone CR") << QByteArray("first\rsecond\nthird needle\n") << 3 << "third needle";
    // Only the second CR pairs with the LF: the lines are a, an empty one, b and "c needle".
    QTest::newRow("CR CR LF") << QByteArray("a\r\r\nb\nc needle") << 4 << "c needle";
    // The literal is split because b is a hex digit and would otherwise be read as part of the
    // escape before it.
    QTest::newRow("U+2028 inside a line") << QByteArray("a\xE2\x80\xA8"
                                                        "b\nc needle")
                                          << 2 << "c needle";
    QTest::newRow("U+2029 between lines") << QByteArray("a\xE2\x80\xA9"
                                                        "b\nc needle")
                                          << 3 << "c needle";
    QTest::newRow("CR LF") << QByteArray("a\r\nb\r\nneedle c\r\n") << 3 << "needle c";
}

void TestFileSearchRoad::caretLandsOnTheLineTheTreeShows()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, line);
    QFETCH(QString, text);

    QTemporaryDir dir;
    const QString path = dir.filePath("file.c");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    // A file holding U+2029 opens read-only with a warning.
    ModalAnswerer answerer;
    Settings settings;
    EditorPanel panel(&settings);
    panel.resize(800, 600);
    panel.show();
    panel.setSearchRoot(dir.path());
    panel.showFileSearchPanel();

    auto *searchPanel = panel.findChild<FileSearchPanel *>();
    QVERIFY(searchPanel);
    QLineEdit *searchEdit = nullptr;
    for (QLineEdit *edit : searchPanel->findChildren<QLineEdit *>()) {
        if (edit->placeholderText() == QStringLiteral("Suchbegriff…"))
            searchEdit = edit;
    }
    QVERIFY(searchEdit);
    auto *tree = searchPanel->findChild<QTreeWidget *>();
    QVERIFY(tree);
    searchEdit->setText("needle");
    QTest::keyClick(searchEdit, Qt::Key_Return);
    // The hits need not be there at once, so the check is repeated while events are processed.
    QTRY_COMPARE(tree->topLevelItemCount(), 1);
    QTRY_COMPARE(tree->topLevelItem(0)->childCount(), 1);

    QTreeWidgetItem *hit = tree->topLevelItem(0)->child(0);
    QCOMPARE(hit->text(0), QStringLiteral("  Zeile %1: %2").arg(line).arg(text));
    tree->setFocus();
    tree->setCurrentItem(hit);
    QTest::keyClick(tree, Qt::Key_Return);

    auto *tabs = panel.findChild<QTabWidget *>();
    QVERIFY(tabs);
    QTRY_COMPARE(tabs->count(), 1);
    auto *editor = tabs->currentWidget()->findChild<CodeEditor *>();
    QVERIFY(editor);
    const QTextBlock block = editor->textCursor().block();
    QCOMPARE(block.blockNumber() + 1, line);
    QCOMPARE(block.text(), text);
    // The caret goes to column 0, not to the needle, which starts at column 2 in "c needle".
    QCOMPARE(editor->textCursor().positionInBlock(), 0);
}

QUELLTOR_TEST_MAIN(TestFileSearchRoad)
#include "tst_filesearchroad.moc"
