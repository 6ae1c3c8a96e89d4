/*
 * Drives a real EditorPanel through its public calls, tab signals and key presses, then compares
 * the tabs, the files on disk, the emitted signals and the message boxes with what is expected.
 * Before each test run init() builds a new folder, settings, panel and ModalAnswerer; the answerer
 * replies to modal dialogs and records them, taking save dialog targets from saveDialog. Tests
 * write fixtures with file() and reach the widgets through tabs() and editorAt(). Session
 * restoring is also checked against a second panel that opens the same files one at a time.
 */
#include "editortestsupport.h"

#include "core/settings.h"
#include "editor/codeeditor.h"
#include "editor/editorpanel.h"
#include "editor/editortab.h"
#include "editor/editortabbar.h"
#include "search/filesearchpanel.h"
#include "search/searchpanel.h"

#include <QDir>
#include <QFileInfo>
#include <QLayout>
#include <QPointer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>

#include <sys/stat.h>
#include <unistd.h>

// The editor panel: one tab per path, titles with the modified marker, closing,
// saving through the tabs, the session and the jump to a line.
class TestEditorPanel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void panelsSitBelowTheTabs();
    void samePathOpensOneTab();
    void differentSpellingOpensAnotherTab_data();
    void differentSpellingOpensAnotherTab();
    void unreadablePathGetsWarningAndEmptyTab_data();
    void unreadablePathGetsWarningAndEmptyTab();
    void titleMarksModification();
    void titleShowsAmpersand();
    void toolTipShowsAMarkupNameAsItIs();
    void closingDiscardsChangesWithoutQuestion();
    void closingLastTabLeavesNothingToUndo();
    void movedTabsKeepPathLookupAndOrder();
    void saveCurrentFileReportsTheSave();
    void saveWithoutTabDoesNothing();
    void saveAllSavesModifiedTabsInOrder();
    void saveOfTabWithoutPathAsks_data();
    void saveOfTabWithoutPathAsks();
    void saveAsMovesTheTabToItsNewPath();
    void untouchedReadOnlyDocumentIsNeverSaved_data();
    void untouchedReadOnlyDocumentIsNeverSaved();
    void failedSaveKeepsMarker();
    void saveAsOntoAnotherTabsFileIsRefused_data();
    void saveAsOntoAnotherTabsFileIsRefused();
    void saveAsOntoAnotherNameOfAnOpenFileIsRefused_data();
    void saveAsOntoAnotherNameOfAnOpenFileIsRefused();
    void anotherNameOfAnOpenFileOpensReadOnly_data();
    void anotherNameOfAnOpenFileOpensReadOnly();
    void fileAboveTheSizeLimitIsRefused_data();
    void fileAboveTheSizeLimitIsRefused();
    void randomTabRunNeverOpensAPathTwice();
    void sessionRestore_data();
    void sessionRestore();
    void sessionRestoreWithFifoDoesNotBlock();
    void sessionRestoreMatchesOpeningOneByOne_data();
    void sessionRestoreMatchesOpeningOneByOne();
    void goToLine_data();
    void goToLine();
    void goToLineKeepsUnsavedChanges();
    void fileSearchResultOpensLine();
    void showSearchPanelsHidesTheOther();

private:
    // A failing check inside this helper returns only from the helper, so a caller that goes on
    // afterwards must ask QTest::currentTestFailed() first.
    void compareTabBars(EditorTabBar *bar, QTabBar *reference);
    QTabWidget *tabs() const { return panel->findChild<QTabWidget *>(); }
    // Gives null for an index without a tab, because QTabWidget::widget() does. editorAt()
    // dereferences the result unchecked, so a test must be sure of the tab count before it uses an
    // index.
    EditorTab *tabAt(int index) const { return qobject_cast<EditorTab *>(tabs()->widget(index)); }
    CodeEditor *editorAt(int index) const { return tabAt(index)->editor; }
    QString file(const QString &name, const QByteArray &bytes = "text\n") const;

    // The four pointers are valid only between init() and cleanup(), which create and delete them
    // around each test function and each of its data rows.
    QTemporaryDir *dir = nullptr;
    Settings *settings = nullptr;
    EditorPanel *panel = nullptr;
    ModalAnswerer *answerer = nullptr;
    // Tests fill targets after init() has already built the answerer, and the dialogs still see
    // them. So the object has to stay in place while the answerer lives; init() resets it by
    // assignment.
    SaveDialogAnswer saveDialog;
};

namespace {

// The black circle U+25CF takes three bytes in UTF-8 and the space one, which gives the 4 that
// titleMarksModification() expects.
const QString marker = QString(QChar(0x25CF)) + QLatin1Char(' ');

} // namespace

void TestEditorPanel::init()
{
    dir = new QTemporaryDir;
    settings = new Settings;
    panel = new EditorPanel(settings);
    panel->resize(800, 600);
    // Reset before answer() is called, so that targets and replace answers of the previous test
    // cannot reach this one.
    saveDialog = SaveDialogAnswer();
    answerer = new ModalAnswerer(saveDialog.answer());
}

// Deletes in reverse order of creation: the panel goes before the settings it was given, and the
// folder goes last, when no widget is left that has its files open. Qt Test calls this after a
// failed test too.
void TestEditorPanel::cleanup()
{
    delete answerer;
    delete panel;
    delete settings;
    delete dir;
}

QString TestEditorPanel::file(const QString &name, const QByteArray &bytes) const
{
    const QString path = dir->filePath(name);
    // QVERIFY cannot be used here, because it returns without a value and this function returns a
    // QString. A missing fixture therefore ends the whole run instead of failing one test.
    if (!writeBytes(path, bytes))
        qFatal("cannot write the fixture %s", qPrintable(path));
    return path;
}

void TestEditorPanel::panelsSitBelowTheTabs()
{
    QLayout *layout = panel->layout();
    auto *search = panel->findChild<SearchPanel *>();
    auto *fileSearch = panel->findChild<FileSearchPanel *>();
    QVERIFY(search && fileSearch);
    QCOMPARE(layout->indexOf(tabs()), 0);
    QCOMPARE(layout->indexOf(search), 1);
    QCOMPARE(layout->indexOf(fileSearch), 2);
    QCOMPARE(layout->contentsMargins(), QMargins());
    // Children of a hidden panel are never visible, so the two checks on the search panels mean
    // something only after show().
    panel->show();
    QVERIFY(!search->isVisible());
    QVERIFY(!fileSearch->isVisible());
    QVERIFY(tabs()->tabsClosable());
    QVERIFY(tabs()->isMovable());
    QVERIFY(tabs()->documentMode());
}

void TestEditorPanel::samePathOpensOneTab()
{
    const QString a = file(QStringLiteral("a.txt"), "alpha\n");
    const QString b = file(QStringLiteral("b.txt"), "beta\n");
    panel->openFile(a);
    panel->openFile(b);
    QCOMPARE(tabs()->count(), 2);
    QCOMPARE(tabs()->currentIndex(), 1);

    // The edited text tells the two possible results apart: if the second openFile(a) loaded the
    // file again, the editor would hold "alpha" instead.
    editorAt(0)->setPlainText(QStringLiteral("edited"));
    panel->openFile(a);
    QCOMPARE(tabs()->count(), 2);
    QCOMPARE(tabs()->currentIndex(), 0);
    QCOMPARE(editorAt(0)->toPlainText(), QStringLiteral("edited"));
    // No marker is expected although the text differs from the file, since setPlainText() leaves
    // the document unmodified.
    QCOMPARE(tabs()->tabText(0), QStringLiteral("a.txt"));
    QCOMPARE(tabs()->tabToolTip(0), a);
    QCOMPARE(panel->openFilePaths(), (QStringList {a, b}));
    QCOMPARE(panel->activeFilePath(), a);
}

// Paths are compared as plain strings, without folding case or cleaning segments, so each of these
// spellings counts as a path of its own.
void TestEditorPanel::differentSpellingOpensAnotherTab_data()
{
    QTest::addColumn<QString>("other"); // another spelling of dir/File.txt
    QTest::newRow("other case") << "/file.txt";
    QTest::newRow("dot segment") << "/./File.txt";
    QTest::newRow("double slash") << "//File.txt";
}

void TestEditorPanel::differentSpellingOpensAnotherTab()
{
    QFETCH(QString, other);
    const QString path = file(QStringLiteral("File.txt"));
    // On a case-sensitive file system this is a second file, so the "other case" row opens
    // something that exists. The other two rows lead back to File.txt.
    file(QStringLiteral("file.txt"));
    panel->openFile(path);
    panel->openFile(dir->path() + other);
    QCOMPARE(tabs()->count(), 2);
    QCOMPARE(panel->activeFilePath(), dir->path() + other);
}

void TestEditorPanel::unreadablePathGetsWarningAndEmptyTab_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing file") << "missing.txt";
    QTest::newRow("folder") << "folder.txt";
    QTest::newRow("FIFO") << "fifo.txt";
}

void TestEditorPanel::unreadablePathGetsWarningAndEmptyTab()
{
    QFETCH(QString, kind);
    // The row's value is both the file name and the choice of what to create: "folder.txt" becomes
    // a folder, "fifo.txt" a FIFO, and "missing.txt" stays absent.
    const QString path = dir->filePath(kind);
    if (kind.startsWith(QLatin1String("folder")))
        QVERIFY(QDir(dir->path()).mkdir(kind));
    // Opening a FIFO for reading normally blocks until a writer appears. None ever does here, so a
    // panel that simply opened the path would hang in the next step.
    if (kind.startsWith(QLatin1String("fifo")))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);

    panel->openFile(path);
    // The answerer records a message box as its title, a bar and its text.
    QCOMPARE(answerer->messages,
             QStringList {QStringLiteral("Open File|Cannot open file:\n") + path});
    QCOMPARE(tabs()->count(), 1);
    QCOMPARE(tabs()->tabText(0), kind);
    QCOMPARE(tabs()->tabToolTip(0), path);
    QVERIFY(editorAt(0)->toPlainText().isEmpty());
    QVERIFY(!editorAt(0)->document()->isModified());
    // The editor holds no path, because nothing was loaded, while the panel still lists the tab
    // under the path that was asked for. The empty filePath is what makes a later save ask for a
    // name.
    QVERIFY(editorAt(0)->filePath.isEmpty());
    QCOMPARE(panel->openFilePaths(), QStringList {path});

    // The tab is found by its path although loading failed, so a second attempt neither adds a tab
    // nor warns again.
    panel->openFile(path);
    QCOMPARE(tabs()->count(), 1);
    QCOMPARE(answerer->messages.size(), 1);
    // Opening must not create the missing file as a side effect.
    QVERIFY(QFileInfo(path).exists() == (kind != QLatin1String("missing.txt")));
}

void TestEditorPanel::titleMarksModification()
{
    const QString path = file(QStringLiteral("a.txt"), "abc");
    panel->openFile(path);
    CodeEditor *editor = editorAt(0);
    // A new editor has its cursor at the start, so without this step the typed letters would go
    // before "abc".
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor, QStringLiteral("de"));
    QCOMPARE(tabs()->tabText(0), marker + QStringLiteral("a.txt"));
    QCOMPARE(marker.toUtf8().size(), 4);

    // The two letters typed in a row form one undo step. Undoing it brings the document back to
    // its unmodified state, so the marker has to go; redo brings both back.
    panel->undo();
    QCOMPARE(editor->toPlainText(), QStringLiteral("abc"));
    QCOMPARE(tabs()->tabText(0), QStringLiteral("a.txt"));
    panel->redo();
    QCOMPARE(editor->toPlainText(), QStringLiteral("abcde"));
    QCOMPARE(tabs()->tabText(0), marker + QStringLiteral("a.txt"));
}

// QTabBar takes a single ampersand in a title as the mark of a shortcut key and hides it, so the
// title needs it doubled. The tool tip has no such rule and keeps the path unchanged.
void TestEditorPanel::titleShowsAmpersand()
{
    const QString path = file(QStringLiteral("R&D.txt"));
    panel->openFile(path);
    QCOMPARE(tabs()->tabText(0), QStringLiteral("R&&D.txt"));
    QCOMPARE(tabs()->tabToolTip(0), path);
}

// Qt shows a tool tip as rich text if the text looks like markup, and a name starting with "<b>"
// can look like that. The tip is therefore compared as rendered, not as stored, once for a tab
// from openFile() and once for a tab from restoreSession().
void TestEditorPanel::toolTipShowsAMarkupNameAsItIs()
{
    const QString opened = file(QStringLiteral("<b>fett.txt"));
    const QString restored = file(QStringLiteral("<i>kursiv.txt"));
    panel->openFile(opened);
    QCOMPARE(rendered(tabs()->tabToolTip(0)), opened);
    panel->restoreSession(QStringList {restored}, restored);
    QCOMPARE(tabs()->count(), 2);
    QCOMPARE(rendered(tabs()->tabToolTip(1)), restored);
}

void TestEditorPanel::closingDiscardsChangesWithoutQuestion()
{
    const QString a = file(QStringLiteral("a.txt"), "on disk");
    const QString b = file(QStringLiteral("b.txt"));
    panel->openFile(a);
    panel->openFile(b);
    editorAt(0)->setPlainText(QStringLiteral("edited"));
    // Set by hand, because setPlainText() clears the modified state and the test needs a tab with
    // unsaved changes.
    editorAt(0)->document()->setModified(true);
    // The QPointer turns null once the tab is destroyed. That may happen later from the event
    // loop, hence the retrying check after the close request.
    QPointer<EditorTab> closed = tabAt(0);

    emit tabs()->tabCloseRequested(0);
    QCOMPARE(answerer->answered, 0);
    QCOMPARE(tabs()->count(), 1);
    QCOMPARE(panel->openFilePaths(), QStringList {b});
    QTRY_VERIFY(closed.isNull());
    QCOMPARE(readBytes(a), QByteArray("on disk"));

    // Opening the path again must build a new tab from the disk. A leftover lookup entry would
    // point to the closed tab, and its edited text must not come back.
    panel->openFile(a);
    QCOMPARE(tabs()->count(), 2);
    QCOMPARE(editorAt(1)->toPlainText(), QStringLiteral("on disk"));
}

void TestEditorPanel::closingLastTabLeavesNothingToUndo()
{
    panel->openFile(file(QStringLiteral("a.txt")));
    emit tabs()->tabCloseRequested(0);
    QCOMPARE(tabs()->count(), 0);
    QCOMPARE(panel->openFilePaths(), QStringList());
    QCOMPARE(panel->activeFilePath(), QString());
    // With no current tab, each of these calls has to return without touching an editor and
    // without showing a dialog.
    panel->undo();
    panel->redo();
    panel->saveAllFiles();
    QCOMPARE(tabs()->count(), 0);
    QCOMPARE(answerer->answered, 0);
}

void TestEditorPanel::movedTabsKeepPathLookupAndOrder()
{
    const QString a = file(QStringLiteral("a.txt"));
    const QString b = file(QStringLiteral("b.txt"));
    const QString c = file(QStringLiteral("c.txt"));
    panel->openFile(a);
    panel->openFile(b);
    panel->openFile(c);
    // Moving the last tab to the front turns a, b, c into c, a, b. A lookup that remembered
    // indexes from the time of opening would now lead to the wrong tabs.
    tabs()->tabBar()->moveTab(2, 0);
    QCOMPARE(panel->openFilePaths(), (QStringList {c, a, b}));

    panel->openFile(c);
    QCOMPARE(tabs()->count(), 3);
    QCOMPARE(tabs()->currentIndex(), 0);
    // Index 1 holds a after the move, so c and b remain, and b must be found at its new index 1.
    emit tabs()->tabCloseRequested(1);
    QCOMPARE(panel->openFilePaths(), (QStringList {c, b}));
    panel->openFile(b);
    QCOMPARE(tabs()->count(), 2);
    QCOMPARE(tabs()->currentIndex(), 1);
}

void TestEditorPanel::saveCurrentFileReportsTheSave()
{
    const QString path = file(QStringLiteral("a.txt"), "a\r\nb\r\n");
    panel->openFile(path);
    QSignalSpy saved(panel, &EditorPanel::currentFileSaved);

    // The current file is written even though nobody edited it; the first save is reported like
    // any other and turns the CRLF line ends into LF.
    panel->saveCurrentFile();
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved.first().first().toString(), path);
    QCOMPARE(readBytes(path), QByteArray("a\nb\n"));

    // The cursor still stands at the start, so the letter lands before "a" and the file becomes
    // "xa", newline, "b", newline.
    QTest::keyClicks(editorAt(0), QStringLiteral("x"));
    QCOMPARE(tabs()->tabText(0), marker + QStringLiteral("a.txt"));
    panel->saveCurrentFile();
    QCOMPARE(saved.size(), 2);
    QCOMPARE(tabs()->tabText(0), QStringLiteral("a.txt"));
    QCOMPARE(readBytes(path), QByteArray("xa\nb\n"));
    QCOMPARE(answerer->answered, 0);
}

void TestEditorPanel::saveWithoutTabDoesNothing()
{
    QSignalSpy saved(panel, &EditorPanel::currentFileSaved);
    panel->saveCurrentFile();
    panel->saveCurrentFileAs();
    panel->saveAllFiles();
    QCOMPARE(saved.size(), 0);
    QCOMPARE(answerer->answered, 0);
}

void TestEditorPanel::saveAllSavesModifiedTabsInOrder()
{
    const QString a = file(QStringLiteral("a.txt"), "a");
    const QString b = file(QStringLiteral("b.txt"), "b");
    const QString c = file(QStringLiteral("c.txt"), "c");
    panel->openFile(a);
    panel->openFile(b);
    panel->openFile(c);
    QSignalSpy saved(panel, &EditorPanel::currentFileSaved);
    // Unlike saveCurrentFile(), saving all files skips the unmodified ones, so no signal is
    // expected yet.
    panel->saveAllFiles();
    QCOMPARE(saved.size(), 0);

    // The third tab is edited before the first. The signals must still come as a, then c, which
    // shows that the order follows the tabs and not the edits.
    QTest::keyClicks(editorAt(2), QStringLiteral("3"));
    QTest::keyClicks(editorAt(0), QStringLiteral("1"));
    panel->saveAllFiles();
    QCOMPARE(saved.size(), 2);
    QCOMPARE(saved.at(0).first().toString(), a);
    QCOMPARE(saved.at(1).first().toString(), c);
    QCOMPARE(readBytes(a), QByteArray("1a"));
    QCOMPARE(readBytes(b), QByteArray("b"));
    QCOMPARE(readBytes(c), QByteArray("3c"));
    for (int i = 0; i < 3; ++i)
        QVERIFY(!tabs()->tabText(i).startsWith(marker));
}

void TestEditorPanel::saveOfTabWithoutPathAsks_data()
{
    QTest::addColumn<QString>("target"); // empty: the dialog is cancelled
    QTest::newRow("cancelled") << QString();
    QTest::newRow("chosen") << "chosen.txt";
}

void TestEditorPanel::saveOfTabWithoutPathAsks()
{
    QFETCH(QString, target);
    const QString missing = dir->filePath(QStringLiteral("missing.txt"));
    // The file does not exist, so the tab has no path to save to, and saveCurrentFile() has to go
    // through the save dialog.
    panel->openFile(missing);
    QTest::keyClicks(editorAt(0), QStringLiteral("new"));
    // An empty target stands for a cancelled dialog and must stay empty; joined to the folder it
    // would become a path.
    const QString chosen = target.isEmpty() ? QString() : dir->filePath(target);
    saveDialog.targets = QStringList {chosen};
    QSignalSpy saved(panel, &EditorPanel::currentFileSaved);

    panel->saveCurrentFile();
    QCOMPARE(saveDialog.dialogs(), 1);
    // Holds for both rows: after a cancelled dialog the tab is still listed, but with an empty
    // path.
    QCOMPARE(panel->openFilePaths(), QStringList {chosen});
    if (chosen.isEmpty()) {
        QCOMPARE(saved.size(), 0);
        QVERIFY(editorAt(0)->document()->isModified());
        // Nothing is open under the old path any more.
        panel->openFile(missing);
        QCOMPARE(tabs()->count(), 2);
        return;
    }
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved.first().first().toString(), chosen);
    QCOMPARE(readBytes(chosen), QByteArray("new"));
    QCOMPARE(tabs()->tabText(0), target);
    QCOMPARE(tabs()->tabToolTip(0), chosen);
    // The tab is now registered under the chosen path, so opening that path finds it instead of
    // adding a second tab.
    panel->openFile(chosen);
    QCOMPARE(tabs()->count(), 1);
}

void TestEditorPanel::saveAsMovesTheTabToItsNewPath()
{
    const QString a = file(QStringLiteral("a.txt"), "a");
    const QString b = dir->filePath(QStringLiteral("b.cpp"));
    panel->openFile(a);
    saveDialog.targets = QStringList {b};
    QSignalSpy saved(panel, &EditorPanel::currentFileSaved);
    panel->saveCurrentFileAs();
    QCOMPARE(saveDialog.dialogs(), 1);
    // The dialog starts in the folder of the tab's current file.
    QCOMPARE(saveDialog.startFolders.first(), QDir(dir->path()).absolutePath());
    QCOMPARE(saved.size(), 1);
    QCOMPARE(readBytes(b), QByteArray("a"));
    QCOMPARE(panel->openFilePaths(), QStringList {b});
    QCOMPARE(tabs()->tabText(0), QStringLiteral("b.cpp"));

    panel->openFile(b);
    QCOMPARE(tabs()->count(), 1);
    // The old path was released by the save, so it opens a tab of its own next to the moved one.
    panel->openFile(a);
    QCOMPARE(tabs()->count(), 2);

    // Closing the moved tab must remove the entry for its new path. Opening b then appends a new
    // tab after a, which gives the order a, b.
    QPointer<EditorTab> moved = tabAt(0);
    emit tabs()->tabCloseRequested(0);
    QTRY_VERIFY(moved.isNull());
    panel->openFile(b);
    QCOMPARE(tabs()->count(), 2);
    QCOMPARE(panel->openFilePaths(), (QStringList {a, b}));
}

void TestEditorPanel::untouchedReadOnlyDocumentIsNeverSaved_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    // In both places E9 is followed by a space, which makes the text invalid as UTF-8 and the
    // document read-only.
    const QByteArray latin1("int caf\xe9 = 1; /* \xe9 */\n\"x\"\n");
    // The length is given because the text contains zero bytes, at the first of which a C string
    // would end. Two bytes of byte order mark and seven characters of two bytes each make 16.
    const QByteArray utf16("\xff\xfei\0n\0t\0 \0x\0;\0\n\0", 16);
    // Six names in two encodings give twelve rows; the endings vary so that different highlighters
    // run over the same bytes.
    for (const char *name :
         {"file.c", "file.cpp", "file.css", "file.html", "file.php", "file.txt"}) {
        QTest::addRow("Latin-1 %s", name) << QString::fromLatin1(name) << latin1;
        QTest::addRow("UTF-16 %s", name) << QString::fromLatin1(name) << utf16;
    }
}

// Whatever its highlighter colours, a document nobody edited has nothing to save:
// "Alles speichern" passes it by without asking for a name.
void TestEditorPanel::untouchedReadOnlyDocumentIsNeverSaved()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    const QString path = file(name, bytes);
    panel->show();
    // The window must be on screen, so that the highlighter gets to work as it does for a user.
    QVERIFY(QTest::qWaitForWindowExposed(panel));
    panel->openFile(path);
    QVERIFY(editorAt(0)->isReadOnly());
    // The highlighter may colour the rest from the event loop.
    QTRY_COMPARE(answerer->answered, 1);
    // Runs highlighting that is still queued before the modified state is checked; a format change
    // that marked the document would otherwise come after the check.
    QCoreApplication::processEvents();
    QVERIFY(!editorAt(0)->document()->isModified());
    QCOMPARE(tabs()->tabText(0), name);

    QCOMPARE(panel->saveAllFiles(), 0);
    QCOMPARE(saveDialog.dialogs(), 0);
    QCOMPARE(answerer->answered, 1);
    QCOMPARE(readBytes(path), bytes);
}

void TestEditorPanel::failedSaveKeepsMarker()
{
    const QString path = file(QStringLiteral("a.txt"), "a");
    panel->openFile(path);
    // a.txt is a regular file, so nothing can be created below it and the save is certain to fail,
    // whatever rights the test runs with.
    const QString blocked = dir->filePath(QStringLiteral("a.txt/inner.txt"));
    saveDialog.targets = QStringList {blocked};
    QTest::keyClicks(editorAt(0), QStringLiteral("x"));
    QSignalSpy saved(panel, &EditorPanel::currentFileSaved);

    panel->saveCurrentFileAs();
    QCOMPARE(saved.size(), 0);
    QCOMPARE(answerer->messages,
             QStringList {QStringLiteral("Speichern|Datei konnte nicht gespeichert werden:\n")
                          + blocked});
    // The edit is still unsaved, so the marker stays, and the title and tool tip keep naming the
    // file the text came from.
    QCOMPARE(tabs()->tabText(0), marker + QStringLiteral("a.txt"));
    QCOMPARE(tabs()->tabToolTip(0), path);
    QCOMPARE(panel->openFilePaths(), QStringList {blocked});
    QCOMPARE(readBytes(path), QByteArray("a"));
}

void TestEditorPanel::saveAsOntoAnotherTabsFileIsRefused_data()
{
    QTest::addColumn<bool>("otherLoaded"); // false: the other tab's file could not be read
    QTest::newRow("other tab holds the file") << true;
    QTest::newRow("other tab failed to load the path") << false;
}

// A tab claims its path even if its file could not be read. Otherwise the second row would write a
// file that the first tab is also registered for.
void TestEditorPanel::saveAsOntoAnotherTabsFileIsRefused()
{
    QFETCH(bool, otherLoaded);
    const QString a
        = otherLoaded ? file(QStringLiteral("a.txt"), "a") : dir->filePath(QStringLiteral("a.txt"));
    const QString b = file(QStringLiteral("b.txt"), "b");
    panel->openFile(a);
    panel->openFile(b);
    // In the second row opening a has already produced a warning, which must not be mistaken for
    // the refusal.
    answerer->messages.clear();
    QTest::keyClicks(editorAt(1), QStringLiteral("edit "));
    saveDialog.targets = QStringList {a};
    // The question about replacing an existing file is answered with yes, so it is not what stops
    // the save. The refusal has to come from the panel.
    saveDialog.replaceAnswer = QMessageBox::Yes;
    QSignalSpy saved(panel, &EditorPanel::currentFileSaved);

    panel->saveCurrentFileAs();
    QCOMPARE(saveDialog.dialogs(), 1);
    QCOMPARE(saved.size(), 0);
    QCOMPARE(answerer->messages.last(),
             QStringLiteral("Speichern|Die Datei ist bereits in einem anderen Tab geöffnet:\n")
                 + a);
    // readBytes() gives "<unreadable>" for a file it cannot read, so the second row checks that
    // the refused save did not create a.txt.
    QCOMPARE(readBytes(a), otherLoaded ? QByteArray("a") : QByteArray("<unreadable>"));
    QCOMPARE(readBytes(b), QByteArray("b"));
    QCOMPARE(panel->openFilePaths(), (QStringList {a, b}));
    // The refused tab keeps its own path and its unsaved edit, so a plain save would still go to
    // b.
    QCOMPARE(editorAt(1)->filePath, b);
    QCOMPARE(tabs()->tabText(1), marker + QStringLiteral("b.txt"));

    // Closing the refused tab leaves the other one found under its path.
    QPointer<EditorTab> refused = tabAt(1);
    emit tabs()->tabCloseRequested(1);
    QTRY_VERIFY(refused.isNull());
    panel->openFile(a);
    QCOMPARE(tabs()->count(), 1);
}

void TestEditorPanel::saveAsOntoAnotherNameOfAnOpenFileIsRefused_data()
{
    QTest::addColumn<QString>("link");
    QTest::newRow("symbolic link") << "symbolic";
    QTest::newRow("hard link") << "hard";
}

// Another name of a file that a tab holds leads to the same bytes: a save as onto it
// is refused as onto the file's own path.
void TestEditorPanel::saveAsOntoAnotherNameOfAnOpenFileIsRefused()
{
    QFETCH(QString, link);
    const QString a = file(QStringLiteral("a.txt"), "a");
    const QString b = file(QStringLiteral("b.txt"), "b");
    // This path is never opened in a tab, so comparing path strings alone would let the save
    // through. The panel has to notice that it leads to the file of the first tab.
    const QString other = dir->filePath(QStringLiteral("other.txt"));
    if (link == QLatin1String("symbolic"))
        QVERIFY(QFile::link(a, other));
    else
        QCOMPARE(::link(QFile::encodeName(a).constData(), QFile::encodeName(other).constData()), 0);
    panel->openFile(a);
    panel->openFile(b);
    answerer->messages.clear();
    QTest::keyClicks(editorAt(1), QStringLiteral("edit "));
    saveDialog.targets = QStringList {other};
    saveDialog.replaceAnswer = QMessageBox::Yes;
    QSignalSpy saved(panel, &EditorPanel::currentFileSaved);

    panel->saveCurrentFileAs();
    QCOMPARE(saveDialog.dialogs(), 1);
    QCOMPARE(saved.size(), 0);
    // The message names the path chosen in the dialog, not the one the other tab was opened with.
    QCOMPARE(answerer->messages.last(),
             QStringLiteral("Speichern|Die Datei ist bereits in einem anderen Tab geöffnet:\n")
                 + other);
    QCOMPARE(readBytes(a), QByteArray("a"));
    QCOMPARE(editorAt(1)->filePath, b);
}

void TestEditorPanel::anotherNameOfAnOpenFileOpensReadOnly_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("restored"); // both names come from a stored session
    // Two ways of opening with three names each give six rows.
    for (const bool restored : {false, true}) {
        const char *road = restored ? "session" : "opened";
        QTest::addRow("symbolic link, %s", road) << "symbolic" << restored;
        QTest::addRow("hard link, %s", road) << "hard" << restored;
        QTest::addRow("dot segment, %s", road) << "./a.txt" << restored;
    }
}

// Tabs are found by path, so another name of an open file gets a tab of its own; it
// opens read-only there, so that two tabs never edit one file.
void TestEditorPanel::anotherNameOfAnOpenFileOpensReadOnly()
{
    QFETCH(QString, name);
    QFETCH(bool, restored);
    const QString a = file(QStringLiteral("a.txt"), "a");
    // In the "./a.txt" row no link is needed: the joined path is a different string for the same
    // file, so both branches below are skipped.
    QString other = dir->filePath(name);
    if (name == QLatin1String("symbolic"))
        QVERIFY(QFile::link(a, other));
    else if (name == QLatin1String("hard"))
        QCOMPARE(::link(QFile::encodeName(a).constData(), QFile::encodeName(other).constData()), 0);
    // A restored session holds its warnings back until the panel is shown, so this road needs
    // show() and a retrying check, while openFile() warns at once.
    if (restored) {
        panel->restoreSession(QStringList {a, other}, QString());
        panel->show();
        QTRY_COMPARE(answerer->answered, 1);
    } else {
        panel->openFile(a);
        panel->openFile(other);
    }
    QCOMPARE(tabs()->count(), 2);
    // The tab that came first keeps the right to edit; the later name is the one that is
    // restricted.
    QVERIFY(!editorAt(0)->isReadOnly());
    QVERIFY(editorAt(1)->isReadOnly());
    // The first placeholder takes the name opened second, the other one the path under which the
    // file can be edited.
    QCOMPARE(answerer->messages,
             QStringList {QStringLiteral("Datei öffnen|Die Datei ist unter einem anderen Namen "
                                         "bereits in einem Tab geöffnet und wurde hier "
                                         "schreibgeschützt geöffnet:\n%1\nIn Bearbeitung als:\n%2")
                              .arg(other, a)});

    // A file opened on its own is editable as before.
    panel->openFile(file(QStringLiteral("b.txt"), "b"));
    QVERIFY(!editorAt(2)->isReadOnly());
}

void TestEditorPanel::fileAboveTheSizeLimitIsRefused_data()
{
    QTest::addColumn<QString>("road");
    QTest::newRow("open (dialog, tree)") << "open";
    QTest::newRow("search hit") << "line";
    QTest::newRow("session") << "session";
}

// A file the document could not hold is refused with a warning on every road that
// opens a file, gets no tab and so drops out of the session.
void TestEditorPanel::fileAboveTheSizeLimitIsRefused()
{
    QFETCH(QString, road);
    const QString big = dir->filePath(QStringLiteral("big.log"));
    // Sparse: no time and no disk space for the test.
    QVERIFY(QFile::resize(big, 0) || writeBytes(big, QByteArray()));
    // The multiplication runs in qint64 because 2 * 1024 * 1024 * 1024 is 2147483648, one more
    // than a 32-bit int can hold. It makes the 2048 MB that the message quotes.
    QVERIFY(QFile::resize(big, qint64(2) * 1024 * 1024 * 1024));
    const QString a = file(QStringLiteral("a.txt"), "a");
    panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(panel));

    if (road == QLatin1String("open")) {
        panel->openFile(big);
    } else if (road == QLatin1String("line")) {
        panel->goToLine(big, 3);
    } else {
        panel->restoreSession(QStringList {a, big}, big);
    }
    // The retry serves the session road, where the warning may come only from the event loop.
    QTRY_COMPARE(answerer->messages,
                 QStringList {QStringLiteral("Datei öffnen|Die Datei ist zu groß zum Öffnen "
                                             "(2048 MB; höchstens 256 MB):\n")
                              + big});
    // In the session row a.txt is still restored. The big file is not listed although it was named
    // as the active one.
    const QStringList expected = road == QLatin1String("session") ? QStringList {a} : QStringList();
    QCOMPARE(panel->openFilePaths(), expected);
}

// Opens, closes, saves as and moves tabs at random; at every step no path may stand
// for two tabs, and opening any open path must find its tab instead of a new one.
void TestEditorPanel::randomTabRunNeverOpensAPathTwice()
{
    // A fixed seed from the environment repeats the same choices; otherwise each run draws a new
    // one and logs it, so that a failing run can be replayed.
    const quint32 seed = qEnvironmentVariableIsSet("QUELLTOR_SEED")
        ? quint32(qEnvironmentVariableIntValue("QUELLTOR_SEED"))
        : QRandomGenerator::global()->generate();
    qInfo("seed %u (set QUELLTOR_SEED to repeat)", seed);
    QRandomGenerator random(seed);

    // Six paths for up to 120 tabs make collisions frequent. Four files exist, each with its own
    // name as content, and the last two are absent until a save creates them.
    QStringList pool;
    for (const char *name : {"a.txt", "b.txt", "c.cpp", "d.css"})
        pool << file(QString::fromLatin1(name), name);
    pool << dir->filePath(QStringLiteral("missing.txt"))
         << dir->filePath(QStringLiteral("new.txt"));
    saveDialog.replaceAnswer = QMessageBox::Yes;

    QStringList steps;
    for (int step = 0; step < 120; ++step) {
        const int count = tabs()->count();
        const int operation = int(random.bounded(4));
        const QString path = pool.at(int(random.bounded(pool.size())));
        // Closing, saving and moving need at least one tab, so without tabs the step opens a path
        // whatever was drawn.
        if (operation == 0 || count == 0) {
            panel->openFile(path);
            steps << QStringLiteral("open ") + QFileInfo(path).fileName();
        } else if (operation == 1) {
            const int index = int(random.bounded(count));
            QPointer<EditorTab> closed = tabAt(index);
            emit tabs()->tabCloseRequested(index);
            // Waits until the tab is destroyed, so that the next step does not run while a closed
            // tab is still pending.
            QTRY_VERIFY(closed.isNull());
            steps << QStringLiteral("close %1").arg(index);
        } else if (operation == 2) {
            const int index = int(random.bounded(count));
            tabs()->setCurrentIndex(index);
            // The keystroke makes the document modified, so the save has something to write. If
            // another tab holds the drawn path the save is refused, which the checks below have to
            // survive too.
            QTest::keyClicks(editorAt(index), QStringLiteral("x"));
            saveDialog.targets = QStringList {path};
            panel->saveCurrentFileAs();
            steps << QStringLiteral("save %1 as %2").arg(index).arg(QFileInfo(path).fileName());
        } else {
            const int from = int(random.bounded(count));
            const int to = int(random.bounded(count));
            tabs()->tabBar()->moveTab(from, to);
            steps << QStringLiteral("move %1 to %2").arg(from).arg(to);
        }

        // The steps taken so far are attached to each failure message, so the failing sequence can
        // be read without a replay.
        const QString trail = steps.join(QStringLiteral(", "));
        QStringList held;
        for (int i = 0; i < tabs()->count(); ++i) {
            // A tab without a loaded file has an empty path; several of those may exist at once
            // and do not count as duplicates.
            if (!tabAt(i)->filePath.isEmpty()) {
                QVERIFY2(!held.contains(tabAt(i)->filePath), qPrintable(trail));
                held << tabAt(i)->filePath;
            }
        }
        // Opening each held path must select the tab that holds it and leave the count alone. This
        // also changes the current tab, so the next step starts from the last holder.
        const int before = tabs()->count();
        for (int i = 0; i < before; ++i) {
            const QString heldPath = tabAt(i)->filePath;
            if (heldPath.isEmpty())
                continue;
            EditorTab *holder = tabAt(i);
            panel->openFile(heldPath);
            QVERIFY2(tabs()->count() == before, qPrintable(trail));
            QVERIFY2(tabs()->currentWidget() == holder, qPrintable(trail));
        }
    }
}

void TestEditorPanel::sessionRestore_data()
{
    QTest::addColumn<QStringList>("files"); // names in the fixture folder
    QTest::addColumn<QString>("active");
    QTest::addColumn<QStringList>("open");
    QTest::addColumn<QString>("current");

    QTest::newRow("deleted file is skipped")
        << QStringList {"a.txt", "deleted.txt", "b.txt"} << "a.txt"
        << QStringList {"a.txt", "b.txt"} << "a.txt";
    // The third entry finds the tab of the first and makes it current again. With no active file
    // given, a.txt is therefore expected rather than b.txt.
    QTest::newRow("duplicate opens one tab") << QStringList {"a.txt", "b.txt", "a.txt"} << ""
                                             << QStringList {"a.txt", "b.txt"} << "a.txt";
    // c.txt exists on disk, so the row shows that an active file outside the list is not opened on
    // its own account.
    QTest::newRow("active file not in the list leaves the last one")
        << QStringList {"a.txt", "b.txt"} << "c.txt" << QStringList {"a.txt", "b.txt"} << "b.txt";
    QTest::newRow("deleted active file leaves the last one")
        << QStringList {"b.txt", "a.txt"} << "deleted.txt" << QStringList {"b.txt", "a.txt"}
        << "a.txt";
    QTest::newRow("empty session") << QStringList() << "" << QStringList() << "";
}

void TestEditorPanel::sessionRestore()
{
    QFETCH(QStringList, files);
    QFETCH(QString, active);
    QFETCH(QStringList, open);
    QFETCH(QString, current);
    for (const char *name : {"a.txt", "b.txt", "c.txt"})
        file(QString::fromLatin1(name));
    const auto absolute = [this](const QStringList &names) {
        QStringList paths;
        for (const QString &name : names)
            paths.append(dir->filePath(name));
        return paths;
    };

    // An empty name is passed on as an empty path, because joined to the folder it would no longer
    // mean that there is no active file.
    panel->restoreSession(absolute(files), active.isEmpty() ? QString() : dir->filePath(active));
    QCOMPARE(panel->openFilePaths(), absolute(open));
    QCOMPARE(panel->activeFilePath(), current.isEmpty() ? QString() : dir->filePath(current));
    // Files that no longer exist are dropped without a warning, unlike in openFile(), which warns
    // and adds an empty tab.
    QCOMPARE(answerer->answered, 0);
}

void TestEditorPanel::sessionRestoreWithFifoDoesNotBlock()
{
    const QString fifo = dir->filePath(QStringLiteral("fifo"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString a = file(QStringLiteral("a.txt"));
    // A FIFO exists, so it is not skipped like a deleted file: it keeps its tab and may even be
    // the active one, but its content must not be read.
    panel->restoreSession(QStringList {fifo, a}, fifo);
    // The warning waits until there is a window to show it over.
    QCOMPARE(answerer->answered, 0);
    panel->show();
    QTRY_COMPARE(answerer->messages,
                 QStringList {QStringLiteral("Open File|Cannot open file:\n") + fifo});
    QCOMPARE(panel->openFilePaths(), (QStringList {fifo, a}));
    QCOMPARE(panel->activeFilePath(), fifo);
}

void TestEditorPanel::sessionRestoreMatchesOpeningOneByOne_data()
{
    QTest::addColumn<bool>("shown"); // restored into a visible panel
    QTest::addColumn<int>("alreadyOpen"); // tabs open before the restore
    QTest::newRow("hidden panel, no tabs") << false << 0;
    QTest::newRow("shown panel, no tabs") << true << 0;
    QTest::newRow("hidden panel, two tabs open") << false << 2;
    QTest::newRow("shown panel, two tabs open") << true << 2;
}

namespace {

// Qt's own close buttons are all of one private class; counting them finds a button that
// outlived its tab.
int closeButtonCount(const QTabBar *bar)
{
    int count = 0;
    for (const QObject *child : bar->children()) {
        if (qstrcmp(child->metaObject()->className(), "CloseButton") == 0)
            ++count;
    }
    return count;
}

// Buttons are placed as the bar is painted, which follows showing and scrolling it.
bool everyTabInViewHasButton(const QTabBar *bar)
{
    for (int i = 0; i < bar->count(); ++i) {
        if (bar->tabRect(i).intersects(bar->rect()) && !bar->tabButton(i, QTabBar::RightSide))
            return false;
    }
    return true;
}

// Needs a tab whose button has been placed, so the tab has to be in view. A missing button fails
// the test but returns only from this function, not from the caller.
void clickCloseButton(QTabBar *bar, int index)
{
    QWidget *button = bar->tabButton(index, QTabBar::RightSide);
    QVERIFY2(button, qPrintable(QStringLiteral("tab %1 has no close button").arg(index)));
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

} // namespace

// Every tab lies where the reference has it and has a close button, placed or kept for
// it; every tab in view shows its button where the reference shows it.
void TestEditorPanel::compareTabBars(EditorTabBar *bar, QTabBar *reference)
{
    // Compared first, because the loop uses the same index on both bars.
    QCOMPARE(bar->count(), reference->count());
    for (int i = 0; i < bar->count(); ++i) {
        QCOMPARE(bar->tabRect(i), reference->tabRect(i));
        QVERIFY2(bar->hasCloseButton(i), qPrintable(QStringLiteral("tab %1 has none").arg(i)));
        // For a tab out of view the position and the existence of a button are all that is
        // compared; the button need not be placed yet.
        if (!bar->tabRect(i).intersects(bar->rect()))
            continue;
        QWidget *button = bar->tabButton(i, QTabBar::RightSide);
        QVERIFY2(button, qPrintable(QStringLiteral("tab %1 in view has no close button").arg(i)));
        QWidget *referenceButton = reference->tabButton(i, QTabBar::RightSide);
        QCOMPARE(button->isVisible(), referenceButton->isVisible());
        QCOMPARE(button->geometry(), referenceButton->geometry());
        QVERIFY(bar->tabRect(i).contains(button->geometry()));
    }
}

// The session is restored in one go, not through one openFile per path; what the user
// gets must be what opening the files one by one gives: the tabs with their titles, tool
// tips, order and sizes, a working close button on each tab in view, and the same current
// tab. Tabs out of view get their buttons when they come into view.
void TestEditorPanel::sessionRestoreMatchesOpeningOneByOne()
{
    QFETCH(bool, shown);
    QFETCH(int, alreadyOpen);
    // Forty files and two extra entries make 42: a deleted file at index 7 and a second f3.txt at
    // index 12. From index 13 on, entry n is therefore the file numbered n - 2.
    QStringList session;
    for (int i = 0; i < 40; ++i)
        session.append(file(QStringLiteral("f%1.txt").arg(i)));
    session.insert(7, dir->filePath(QStringLiteral("deleted.txt")));
    session.insert(12, session.at(3));
    // With two tabs this picks indexes 20 and 21, which are f18.txt and f19.txt. They come from
    // the middle of the session, so the restore has to cope with files that are already open. The
    // active file, index 25, is f23.txt.
    const QStringList before = session.mid(20, alreadyOpen);
    const QString active = session.at(25);

    // Has the same size and settings as the panel under test, as tab positions can only be
    // compared between bars of equal width.
    EditorPanel reference(settings);
    reference.resize(800, 600);
    for (const QString &path : before)
        reference.openFile(path);
    for (const QString &path : session) {
        // openFile() would warn and add an empty tab for the deleted file, while a restored
        // session leaves it out.
        if (QFile::exists(path))
            reference.openFile(path);
    }
    // Opened last, as its tab exists already and only becomes the current one, which is what the
    // restore has to end with.
    reference.openFile(active);
    auto *referenceTabs = reference.findChild<QTabWidget *>();
    QTabBar *referenceBar = referenceTabs->tabBar();

    for (const QString &path : before)
        panel->openFile(path);
    if (shown) {
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel));
    }
    panel->restoreSession(session, active);
    panel->show();
    reference.show();
    QVERIFY(QTest::qWaitForWindowExposed(panel));
    QVERIFY(QTest::qWaitForWindowExposed(&reference));

    QCOMPARE(panel->openFilePaths(), reference.openFilePaths());
    // The duplicate, the deleted file and the tabs that were open before add nothing to the forty
    // files.
    QCOMPARE(tabs()->count(), 40);
    QCOMPARE(tabs()->currentIndex(), referenceTabs->currentIndex());
    QCOMPARE(panel->activeFilePath(), active);
    QVERIFY(tabs()->tabsClosable());
    // The cast relies on the panel having put an EditorTabBar into its tab widget;
    // hasCloseButton() exists only there.
    auto *bar = static_cast<EditorTabBar *>(tabs()->tabBar());
    for (int i = 0; i < tabs()->count(); ++i) {
        QCOMPARE(tabs()->tabText(i), referenceTabs->tabText(i));
        QCOMPARE(tabs()->tabToolTip(i), referenceTabs->tabToolTip(i));
        QVERIFY(bar->isTabVisible(i));
    }
    QCOMPARE(tabs()->currentWidget()->isVisible(), true);
    // Retried because buttons are placed while painting, which may take another turn of the event
    // loop.
    QTRY_VERIFY(everyTabInViewHasButton(bar));
    compareTabBars(bar, referenceBar);
    if (QTest::currentTestFailed())
        return;
    // Buttons kept for tabs out of view are children of the bar as well, so the count matches only
    // if each tab has exactly one.
    QCOMPARE(closeButtonCount(bar), bar->count());

    // Scrolled away from the current tab, the bar stays where the user scrolled it.
    const QRect currentBefore = bar->tabRect(bar->currentIndex());
    scrollByPixels(bar, 900);
    scrollByPixels(referenceBar, 900);
    // Paints at once, so that buttons are placed for the tabs scrolled into view. Placing them
    // must not scroll the bar back to its current tab.
    bar->repaint();
    // Tab rectangles move with the scroll offset, so a changed one proves that the bar really
    // scrolled.
    QVERIFY(bar->tabRect(bar->currentIndex()) != currentBefore);
    for (int i = 0; i < bar->count(); ++i)
        QCOMPARE(bar->tabRect(i), referenceBar->tabRect(i));

    // Scrolled to the end, the last tab gets its button.
    bar->setCurrentIndex(39);
    referenceBar->setCurrentIndex(39);
    QTRY_VERIFY(bar->tabButton(39, QTabBar::RightSide));
    QTRY_VERIFY(everyTabInViewHasButton(bar));
    compareTabBars(bar, referenceBar);
    if (QTest::currentTestFailed())
        return;

    // A tab still without its button, moved into view, gets its own button, which closes
    // that tab.
    int kept = -1;
    // Takes the first tab that has never come into view. The steps so far must leave at least one,
    // or the rest of the test would have nothing to work on.
    for (int i = 0; i < bar->count() && kept == -1; ++i) {
        if (!bar->tabButton(i, QTabBar::RightSide))
            kept = i;
    }
    QVERIFY(kept != -1);
    const QString moved = panel->openFilePaths().at(kept);
    // Index 38 is next to the last tab, which is current and in view. The tabs after the old place
    // each move down by one, and the button has to follow its tab rather than the index.
    bar->moveTab(kept, 38);
    referenceBar->moveTab(kept, 38);
    QCOMPARE(panel->openFilePaths(), reference.openFilePaths());
    QCOMPARE(panel->openFilePaths().at(38), moved);
    QTRY_VERIFY(bar->tabButton(38, QTabBar::RightSide));
    QTRY_VERIFY(everyTabInViewHasButton(bar));
    compareTabBars(bar, referenceBar);
    if (QTest::currentTestFailed())
        return;
    // Clicking the real button, not emitting the signal, shows that a button placed late still
    // closes the tab it now belongs to: 40 tabs become 39.
    clickCloseButton(bar, 38);
    clickCloseButton(referenceBar, 38);
    QCOMPARE(tabs()->count(), 39);
    QVERIFY(!panel->openFilePaths().contains(moved));

    // A click on the current tab's close button closes it.
    const QString closed = panel->activeFilePath();
    clickCloseButton(bar, tabs()->currentIndex());
    clickCloseButton(referenceBar, referenceTabs->currentIndex());
    QCOMPARE(tabs()->count(), 38);
    QVERIFY(!panel->openFilePaths().contains(closed));

    // With another font, the tabs still waiting for their buttons are sized as with them.
    QFont font = bar->font();
    font.setPointSize(font.pointSize() * 2);
    bar->setFont(font);
    referenceBar->setFont(font);
    QTRY_VERIFY(everyTabInViewHasButton(bar));
    compareTabBars(bar, referenceBar);
    if (QTest::currentTestFailed())
        return;

    // Closing tabs, with their buttons placed or kept, leaves no button behind.
    emit bar->tabCloseRequested(kept);
    emit referenceBar->tabCloseRequested(kept);
    emit bar->tabCloseRequested(0);
    emit referenceBar->tabCloseRequested(0);
    // Carries out pending deletions now. Without it, buttons that are already due to be destroyed
    // could still be counted as children of the bar.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(tabs()->count(), 36);
    QCOMPARE(panel->openFilePaths(), reference.openFilePaths());
    QCOMPARE(closeButtonCount(bar), bar->count());
    QTRY_VERIFY(everyTabInViewHasButton(bar));
    compareTabBars(bar, referenceBar);
}

void TestEditorPanel::goToLine_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("position"); // -1: the cursor stays where it was
    QTest::newRow("line 1") << 1 << 0;
    QTest::newRow("line 3") << 3 << 8;
    QTest::newRow("last line") << 4 << 12;
    QTest::newRow("line 0") << 0 << -1;
    QTest::newRow("negative line") << -3 << -1;
    QTest::newRow("beyond the end") << 5 << -1;
}

void TestEditorPanel::goToLine()
{
    QFETCH(int, line);
    QFETCH(int, position);
    const QString target = file(QStringLiteral("t.txt"), "one\ntwo\nsix\nend");
    const QString other = file(QStringLiteral("o.txt"));
    panel->openFile(target);
    // Puts the cursor at 14, one before the end. That is no line start, so a cursor that was moved
    // by mistake cannot look as if it had stayed.
    editorAt(0)->moveCursor(QTextCursor::End);
    editorAt(0)->moveCursor(QTextCursor::Left);
    const int before = editorAt(0)->textCursor().position();
    // Makes another tab current, so goToLine() has to switch back to the target, which is expected
    // even for a line that does not exist.
    panel->openFile(other);
    panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(panel));

    panel->goToLine(target, line);
    QCOMPARE(tabs()->count(), 2);
    QCOMPARE(panel->activeFilePath(), target);
    CodeEditor *editor = editorAt(0);
    QCOMPARE(editor->textCursor().position(), position < 0 ? before : position);
    QVERIFY(!editor->textCursor().hasSelection());
    // Focus is checked only for the lines that exist.
    if (position >= 0)
        QCOMPARE(panel->focusWidget(), editor);
}

void TestEditorPanel::goToLineKeepsUnsavedChanges()
{
    const QString path = file(QStringLiteral("t.txt"), "one\ntwo\n");
    panel->openFile(path);
    QTest::keyClicks(editorAt(0), QStringLiteral("zero"));
    QTest::keyClick(editorAt(0), Qt::Key_Return);
    panel->goToLine(path, 2);
    QCOMPARE(tabs()->count(), 1);
    QCOMPARE(editorAt(0)->toPlainText(), QStringLiteral("zero\none\ntwo\n"));
    QCOMPARE(editorAt(0)->textCursor().blockNumber(), 1);
}

void TestEditorPanel::fileSearchResultOpensLine()
{
    const QString path = file(QStringLiteral("t.txt"), "one\ntwo\n");
    auto *fileSearch = panel->findChild<FileSearchPanel *>();
    QVERIFY(fileSearch);
    emit fileSearch->fileLineRequested(path, 2);
    QCOMPARE(panel->openFilePaths(), QStringList {path});
    QCOMPARE(editorAt(0)->textCursor().position(), 4);
}

void TestEditorPanel::showSearchPanelsHidesTheOther()
{
    panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(panel));
    auto *search = panel->findChild<SearchPanel *>();
    auto *fileSearch = panel->findChild<FileSearchPanel *>();
    panel->showSearchPanel();
    QVERIFY(search->isVisible());
    QVERIFY(!fileSearch->isVisible());
    panel->showFileSearchPanel();
    QVERIFY(!search->isVisible());
    QVERIFY(fileSearch->isVisible());
    // Going back checks that hiding works in both directions, not only from the first panel to the
    // second.
    panel->showSearchPanel();
    QVERIFY(search->isVisible());
    QVERIFY(!fileSearch->isVisible());
}

QUELLTOR_TEST_MAIN(TestEditorPanel)
#include "tst_editorpanel.moc"
