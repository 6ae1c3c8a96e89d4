// The find/replace bar inside the editor panel: it follows the current tab, and the
// tabs' current-line highlights and its match highlights replace each other.
#include "core/settings.h"
#include "editor/codeeditor.h"
#include "editor/editorpanel.h"
#include "search/filesearchpanel.h"
#include "search/searchpanel.h"

#include "testsupport.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTextEdit>

namespace {

// An editor panel with one tab per text, each loaded from a file of a temporary folder.
struct Tabs
{
    // Members are destroyed in reverse order, so the panel goes first, then the settings it holds
    // a pointer to, then the folder with the files it opened.
    QTemporaryDir folder;
    Settings settings;
    EditorPanel panel {&settings};
    QTabWidget *tabWidget = nullptr;
    SearchPanel *bar = nullptr;

    // Text i goes into file<i>.txt and is opened in that order, so the tests address tab i by the
    // index of its text. The last file opened ends up as the current tab. A fixture that cannot be
    // written aborts the whole run.
    explicit Tabs(const QStringList &texts)
    {
        tabWidget = panel.findChild<QTabWidget *>();
        bar = panel.findChild<SearchPanel *>();
        for (int i = 0; i < texts.size(); ++i) {
            const QString path = folder.filePath(QStringLiteral("file%1.txt").arg(i));
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(texts.at(i).toUtf8()) < 0)
                qFatal("cannot write the fixture %s", qPrintable(path));
            // QFile buffers its writes; without closing here the panel could read the file before
            // its text has reached the disk.
            file.close();
            panel.openFile(path);
        }
    }

    CodeEditor *editor(int index) const
    {
        // The editor is looked up below the page widget. The index must be that of an existing
        // tab, since widget() returns null otherwise, and indexes shift down once an earlier tab
        // is closed.
        return tabWidget->widget(index)->findChild<CodeEditor *>();
    }

    QLineEdit *searchEdit() const
    {
        return bar->findChild<QLineEdit *>(QStringLiteral("searchEdit"));
    }
    QLabel *countLabel() const
    {
        return bar->findChild<QLabel *>(QStringLiteral("matchCountLabel"));
    }

    // The extra selections of a tab's editor: "start-end" for a match, "line" for the
    // current-line highlight.
    QString highlights(int index) const
    {
        QStringList entries;
        for (const QTextEdit::ExtraSelection &selection : editor(index)->extraSelections()) {
            // The full-width property tells the two kinds apart, because a current-line highlight
            // would otherwise look like a selection with equal start and end. Entries keep the
            // editor's order: "fo" in "foo a foo" gives "0-2 6-8".
            if (selection.format.boolProperty(QTextFormat::FullWidthSelection))
                entries << QStringLiteral("line");
            else
                entries << QStringLiteral("%1-%2")
                               .arg(selection.cursor.selectionStart())
                               .arg(selection.cursor.selectionEnd());
        }
        return entries.join(QLatin1Char(' '));
    }

    // textCursor() returns a copy, so the moved cursor has to be set back. QTextEdit and
    // QPlainTextEdit report a cursor change only when the position differs, so callers pass a
    // position the caret is not at already.
    void moveCaret(int index, int position) const
    {
        QTextCursor cursor = editor(index)->textCursor();
        cursor.setPosition(position);
        editor(index)->setTextCursor(cursor);
    }
};

} // namespace

// Each test builds its own Tabs, so no open tab or search text passes from one to the next.
class TestSearchPanelTabs : public QObject
{
    Q_OBJECT

private slots:
    void switchingTabsClearsTheEditorLeft();
    void switchingBackShowsNoCurrentLine();
    void closingATabBlanksTheCurrentOne_data();
    void closingATabBlanksTheCurrentOne();
    void closingTheLastTabLeavesNoEditor();
    void keysReachTheBarFromTheTabs();
    void findKeysStayOutOfTheFileSearch();
};

void TestSearchPanelTabs::switchingTabsClearsTheEditorLeft()
{
    Tabs tabs({QStringLiteral("foo a foo"), QStringLiteral("b foo")});
    QCOMPARE(tabs.tabWidget->currentIndex(), 1);
    tabs.panel.showSearchPanel();
    tabs.searchEdit()->setText(QStringLiteral("foo"));
    // In "b foo" the match covers positions 2 to 5. This exact string also shows that no "line"
    // entry is left beside the match.
    QCOMPARE(tabs.highlights(1), QStringLiteral("2-5"));
    QCOMPARE(tabs.countLabel()->text(), QStringLiteral("1 Treffer"));

    tabs.tabWidget->setCurrentIndex(0);
    QCOMPARE(tabs.highlights(1), QString());
    QCOMPARE(tabs.highlights(0), QString());
    // The count still belongs to the tab just left: "foo a foo" holds two matches, so "2 Treffer"
    // here would mean that switching had already searched the new tab.
    QCOMPARE(tabs.countLabel()->text(), QStringLiteral("1 Treffer"));

    // The new tab is searched from now on, once the search text changes.
    tabs.searchEdit()->setText(QStringLiteral("fo"));
    QCOMPARE(tabs.highlights(0), QStringLiteral("0-2 6-8"));
    QCOMPARE(tabs.highlights(1), QString());
    QCOMPARE(tabs.countLabel()->text(), QStringLiteral("2 Treffer"));
}

void TestSearchPanelTabs::switchingBackShowsNoCurrentLine()
{
    Tabs tabs({QStringLiteral("a\nb"), QStringLiteral("c\nd")});
    tabs.tabWidget->setCurrentIndex(0);
    // Position 2 is the start of the second line, just after the line break at 1.
    tabs.moveCaret(0, 2);
    QCOMPARE(tabs.highlights(0), QStringLiteral("line"));

    tabs.tabWidget->setCurrentIndex(1);
    tabs.tabWidget->setCurrentIndex(0);
    // The caret is still at 2, yet returning to the tab does not bring its line highlight back;
    // only the next caret move does.
    QCOMPARE(tabs.highlights(0), QString());
    QCOMPARE(tabs.highlights(1), QString());

    tabs.moveCaret(0, 0);
    QCOMPARE(tabs.highlights(0), QStringLiteral("line"));
}

void TestSearchPanelTabs::closingATabBlanksTheCurrentOne_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("closed");
    QTest::addColumn<int>("currentAfter");

    QTest::newRow("the current tab") << 2 << 2 << 1;
    // "closed" and "current" are indexes before the close, "currentAfter" the one after it. Here
    // the same tab stays current but slides from 2 to 1, whereas in the first row a different tab
    // takes over.
    QTest::newRow("a tab before the current one") << 2 << 0 << 1;
    QTest::newRow("a tab after the current one") << 0 << 2 << 0;
}

void TestSearchPanelTabs::closingATabBlanksTheCurrentOne()
{
    QFETCH(int, current);
    QFETCH(int, closed);
    QFETCH(int, currentAfter);

    Tabs tabs({QStringLiteral("foo 0"), QStringLiteral("foo 1"), QStringLiteral("foo 2")});
    tabs.tabWidget->setCurrentIndex(current);
    tabs.panel.showSearchPanel();
    tabs.searchEdit()->setText(QStringLiteral("foo"));
    QCOMPARE(tabs.highlights(current), QStringLiteral("0-3"));
    // With another tab closed, the current editor survives, so it is given a line highlight first.
    // The check after closing then proves that this highlight was cleared as well. If the current
    // tab itself is closed, its highlights vanish with it.
    if (closed != current) {
        tabs.moveCaret(current, 1);
        QCOMPARE(tabs.highlights(current), QStringLiteral("line"));
    }

    // QTabWidget removes nothing on this signal by itself; the count of 2 comes from the panel's
    // own handling of it.
    emit tabs.tabWidget->tabCloseRequested(closed);
    QCOMPARE(tabs.tabWidget->count(), 2);
    QCOMPARE(tabs.tabWidget->currentIndex(), currentAfter);
    QCOMPARE(tabs.highlights(currentAfter), QString());

    // Position 2 differs from the 1 set above, so this is a real move for an editor that survived
    // the close.
    tabs.moveCaret(currentAfter, 2);
    QCOMPARE(tabs.highlights(currentAfter), QStringLiteral("line"));
    // In "foo 1" or "foo 2" the text "oo" spans 1 to 3, and its highlight replaces the "line"
    // entry. The bar is thus working on the tab that is current after the close.
    tabs.searchEdit()->setText(QStringLiteral("oo"));
    QCOMPARE(tabs.highlights(currentAfter), QStringLiteral("1-3"));
}

void TestSearchPanelTabs::closingTheLastTabLeavesNoEditor()
{
    Tabs tabs({QStringLiteral("foo")});
    tabs.panel.showSearchPanel();
    tabs.searchEdit()->setText(QStringLiteral("foo"));
    QCOMPARE(tabs.countLabel()->text(), QStringLiteral("1 Treffer"));

    emit tabs.tabWidget->tabCloseRequested(0);
    QCOMPARE(tabs.tabWidget->count(), 0);
    // The closed tab is deleted later; the bar must not reach its editor then or after.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // It has to exist before the calls below: a message box would block in its own event loop,
    // where the answerer's timer closes and counts it. A final count of 0 means none appeared.
    ModalAnswerer answerer;
    tabs.searchEdit()->setText(QStringLiteral("fo"));
    QVERIFY(tabs.countLabel()->text().isEmpty());
    tabs.bar->findNext();
    tabs.bar->replaceAll();
    tabs.panel.showSearchPanel();
    // The panel itself is never shown in this test, so isVisible() would be false in any case;
    // isHidden() reports the bar's own state.
    QVERIFY(!tabs.bar->isHidden());
    QCOMPARE(answerer.answered, 0);
}

void TestSearchPanelTabs::keysReachTheBarFromTheTabs()
{
    Tabs tabs({QStringLiteral("foo bar foo")});
    tabs.panel.resize(800, 500);
    tabs.panel.show();
    tabs.panel.activateWindow();
    // Keyboard focus is only given to widgets of the active window, so the focus checks below
    // depend on this.
    QVERIFY(QTest::qWaitForWindowActive(&tabs.panel));
    tabs.panel.showSearchPanel();
    tabs.searchEdit()->setText(QStringLiteral("foo"));

    CodeEditor *editor = tabs.editor(0);
    // In "foo bar foo" the matches start at 0 and 8. Position 5 lies between them, so F3 goes to
    // 8, and Shift+F3 from there back to 0.
    tabs.moveCaret(0, 5);
    editor->setFocus();
    QTRY_VERIFY(editor->hasFocus());
    QTest::keyClick(editor, Qt::Key_F3);
    QCOMPARE(editor->textCursor().selectionStart(), 8);
    QTest::keyClick(editor, Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(editor->textCursor().selectionStart(), 0);

    tabs.searchEdit()->setFocus();
    QTRY_VERIFY(tabs.searchEdit()->hasFocus());
    QTest::keyClick(tabs.searchEdit(), Qt::Key_Escape);
    QVERIFY(tabs.bar->isHidden());
    // Escape does two things: it hides the bar and hands the focus back to the editor.
    QTRY_VERIFY(editor->hasFocus());
}

// F3 and Shift+F3 run the bar's search only from the bar and the editors: in the
// search-in-files panel they would run the hidden bar's old text.
void TestSearchPanelTabs::findKeysStayOutOfTheFileSearch()
{
    Tabs tabs({QStringLiteral("foo bar foo"), QStringLiteral("x foo")});
    tabs.panel.resize(800, 500);
    tabs.panel.show();
    tabs.panel.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&tabs.panel));
    tabs.panel.showSearchPanel();
    tabs.searchEdit()->setText(QStringLiteral("foo"));
    tabs.tabWidget->setCurrentIndex(0);
    CodeEditor *editor = tabs.editor(0);
    // With a match on either side of position 5, a search in either direction would visibly move
    // the caret.
    tabs.moveCaret(0, 5);

    tabs.panel.showFileSearchPanel();
    QVERIFY(tabs.bar->isHidden());
    auto *fileSearch = tabs.panel.findChild<FileSearchPanel *>();
    QVERIFY(fileSearch);
    auto *fileSearchEdit = fileSearch->findChild<QLineEdit *>();
    QVERIFY(fileSearchEdit);
    fileSearchEdit->setFocus();
    QTRY_VERIFY(fileSearchEdit->hasFocus());
    QTest::keyClick(fileSearchEdit, Qt::Key_F3);
    QTest::keyClick(fileSearchEdit, Qt::Key_F3, Qt::ShiftModifier);
    // The two keys could not cancel each other out: a leaked F3 would select the match at 8 and
    // Shift+F3 then the one at 0, so 5 without a selection rules out both.
    QCOMPARE(editor->textCursor().position(), 5);
    QVERIFY(!editor->textCursor().hasSelection());
    QVERIFY(fileSearchEdit->hasFocus());

    // The same key in the editor, bar hidden, finds; so it does in the next tab's editor.
    editor->setFocus();
    QTRY_VERIFY(editor->hasFocus());
    QTest::keyClick(editor, Qt::Key_F3);
    QCOMPARE(editor->textCursor().selectionStart(), 8);
    tabs.tabWidget->setCurrentIndex(1);
    CodeEditor *other = tabs.editor(1);
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    QTest::keyClick(other, Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(other->textCursor().selectionStart(), 2);
    // The first editor keeps its selection at 8, so the key pressed in the second tab, whose only
    // match is at 2, acted on that tab alone.
    QCOMPARE(editor->textCursor().selectionStart(), 8);
}

QUELLTOR_TEST_MAIN(TestSearchPanelTabs)
#include "tst_searchpaneltabs.moc"
