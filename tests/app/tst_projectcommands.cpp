/*
 * Drives a real main window through its menu actions and checks how opening, closing and reopening
 * a project shows in the title, the tree header, the status bar, the file search and the settings
 * file. Each test builds its own window, and a ModalAnswerer set up beforehand deals with the
 * folder dialog that the menu action opens. The tests share one settings file, deleted before each
 * run, and one temporary folder that lives as long as the test object. A window reads the settings
 * when it is constructed, so a stored last path has to be written before that.
 */
#include "app/mainwindow.h"
#include "filetree/filetreepanel.h"
#include "filetree/projecttreemodel.h"
#include "search/filesearchpanel.h"

#include "apptestsupport.h"
#include "testsupport.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTreeView>
#include <QTreeWidget>

class TestProjectCommands : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and again before every data row, so no run
    // starts with the last path stored by the one before.
    void init();
    void openingAFolderRetitlesAndStoresIt();
    void cancellingTheFolderDialogChangesNothing();
    void choosingTheOpenFolderAgainOnlyStoresIt();
    void closingRestoresTheTitleAndKeepsTheLastPath();
    void closingWithoutProjectShowsNothing();
    void lastProjectIsReopenedAtStartUpEvenWhenMissing();
    void searchInFilesFollowsTheProject();
    void openingFromTreeOrHitGivesTheEditorTheKeys_data();
    void openingFromTreeOrHitGivesTheEditorTheKeys();

private:
    static ModalAnswerer::Answer chooseFolder(const QString &folder);
    static QString treeHeader(MainWindow &window);
    // Shared by the tests and not emptied between them: hit.c from the search test stays here. A
    // test that counts the files in its project needs a folder of its own.
    QTemporaryDir project;
};

// The lambda captures the folder by value because it runs later, when the dialog is up and the
// reference argument may be gone. A failing check inside it leaves only the lambda, not the
// calling test, although it still marks the test as failed.
ModalAnswerer::Answer TestProjectCommands::chooseFolder(const QString &folder)
{
    return [folder](QWidget *widget) {
        auto *dialog = qobject_cast<QFileDialog *>(widget);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Projektverzeichnis öffnen"));
        ModalAnswerer::chooseFile(dialog, folder);
    };
}

QString TestProjectCommands::treeHeader(MainWindow &window)
{
    return window.findChild<FileTreePanel *>()->findChild<QLabel *>()->text();
}

void TestProjectCommands::init()
{
    // The result is ignored because remove() returns false when there is no file yet, which is
    // fine here.
    QFile::remove(AppTestSupport::iniPath());
}

void TestProjectCommands::openingAFolderRetitlesAndStoresIt()
{
    MainWindow window;
    window.show();
    ModalAnswerer answerer(chooseFolder(project.path()));
    AppTestSupport::trigger(window, QStringLiteral("&Projekt öffnen…"));
    QCOMPARE(answerer.answered, 1);
    QCOMPARE(window.windowTitle(), QStringLiteral("Quelltor – ") + project.path());
    QCOMPARE(treeHeader(window), QDir(project.path()).dirName());
    QCOMPARE(window.statusBar()->currentMessage(),
             QStringLiteral("Projekt geöffnet: ") + project.path());
    QCOMPARE(QSettings(AppTestSupport::iniPath(), QSettings::IniFormat)
                 .value("project/lastPath")
                 .toString(),
             project.path());
}

void TestProjectCommands::cancellingTheFolderDialogChangesNothing()
{
    MainWindow window;
    window.show();
    ModalAnswerer answerer;
    AppTestSupport::trigger(window, QStringLiteral("&Projekt öffnen…"));
    QCOMPARE(answerer.answered, 1);
    QCOMPARE(window.windowTitle(), QStringLiteral("Quelltor"));
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Bereit"));
    // Stricter than looking for the last path alone: cancelling must leave no key at all in the
    // settings.
    QVERIFY(QSettings(AppTestSupport::iniPath(), QSettings::IniFormat).allKeys().isEmpty());
}

void TestProjectCommands::choosingTheOpenFolderAgainOnlyStoresIt()
{
    MainWindow window;
    window.show();
    {
        ModalAnswerer answerer(chooseFolder(project.path()));
        AppTestSupport::trigger(window, QStringLiteral("&Projekt öffnen…"));
    }
    // Once the first choice is on disk, the file is removed: only a second write can bring
    // the key back. A QSettings of this process would still see the first value in the
    // cache it shares with the store, written or not.
    QTRY_COMPARE(
        AppTestSupport::storedOnDisk(QStringLiteral("project"), QStringLiteral("lastPath")),
        project.path());
    // The wait above must come first. Without it the file might not exist yet, or the pending
    // first write could recreate it and pass for the second one.
    QVERIFY(QFile::remove(AppTestSupport::iniPath()));
    // Opening a project puts its own message in the status bar, so the marker survives only if the
    // second choice does not open the folder again.
    window.statusBar()->showMessage(QStringLiteral("marker"));
    ModalAnswerer answerer(chooseFolder(project.path()));
    AppTestSupport::trigger(window, QStringLiteral("&Projekt öffnen…"));
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("marker"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Quelltor – ") + project.path());
    QTRY_COMPARE(
        AppTestSupport::storedOnDisk(QStringLiteral("project"), QStringLiteral("lastPath")),
        project.path());
}

void TestProjectCommands::closingRestoresTheTitleAndKeepsTheLastPath()
{
    MainWindow window;
    window.show();
    {
        ModalAnswerer answerer(chooseFolder(project.path()));
        AppTestSupport::trigger(window, QStringLiteral("&Projekt öffnen…"));
    }
    AppTestSupport::trigger(window, QStringLiteral("Projekt &schließen"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Quelltor"));
    QCOMPARE(treeHeader(window), QStringLiteral("Kein Projekt geöffnet"));
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Projekt geschlossen"));
    QCOMPARE(QSettings(AppTestSupport::iniPath(), QSettings::IniFormat)
                 .value("project/lastPath")
                 .toString(),
             project.path());
}

void TestProjectCommands::closingWithoutProjectShowsNothing()
{
    MainWindow window;
    window.show();
    AppTestSupport::trigger(window, QStringLiteral("Projekt &schließen"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Quelltor"));
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Bereit"));
}

void TestProjectCommands::lastProjectIsReopenedAtStartUpEvenWhenMissing()
{
    const QString missing = project.path() + QStringLiteral("/gone");
    {
        // The inner scope destroys the QSettings object before the window is constructed, so the
        // value is in place when the window looks for its last project.
        QSettings seed(AppTestSupport::iniPath(), QSettings::IniFormat);
        seed.setValue(QStringLiteral("project/lastPath"), missing);
    }
    // Installed before the window is constructed so that a dialog raised during start-up would be
    // counted too; the count of 0 at the end shows there was none.
    ModalAnswerer answerer;
    MainWindow window;
    window.show();
    QCOMPARE(window.windowTitle(), QStringLiteral("Quelltor – ") + missing);
    QCOMPARE(treeHeader(window), QStringLiteral("gone"));
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Projekt geöffnet: ") + missing);
    QCOMPARE(answerer.answered, 0);
}

void TestProjectCommands::searchInFilesFollowsTheProject()
{
    const QString path
        = AppTestSupport::writeFile(project.path(), QStringLiteral("hit.c"), "a\nb needle\nc\n");
    MainWindow window;
    window.show();
    {
        ModalAnswerer answerer(chooseFolder(project.path()));
        AppTestSupport::trigger(window, QStringLiteral("&Projekt öffnen…"));
    }
    // A widget reports focus only while its window is active, so the hasFocus() check below
    // depends on this wait.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    AppTestSupport::trigger(window, QStringLiteral("In &Dateien suchen…"));
    auto *panel = window.findChild<FileSearchPanel *>();
    QVERIFY(panel->isVisible());
    auto *term = panel->findChild<QLineEdit *>();
    auto *results = panel->findChild<QTreeWidget *>();
    QVERIFY(term->hasFocus());
    term->setText(QStringLiteral("needle"));
    QTest::keyClick(term, Qt::Key_Return);
    // Results arrive after the key press returns, hence the polling. The top level holds one item
    // per file and the hits are its children.
    QTRY_COMPARE(results->topLevelItemCount(), 1);
    QTreeWidgetItem *hit = results->topLevelItem(0)->child(0);
    QVERIFY(hit);

    // A hit opens its file with the caret at the start of the line.
    emit results->itemActivated(hit, 0);
    QCOMPARE(AppTestSupport::tabs(window)->tabToolTip(0), path);
    QPlainTextEdit *editor = AppTestSupport::currentEditor(window);
    // Blocks count from 0, so "b needle" on the second line is block 1. The match itself starts at
    // column 2, but the caret is expected at column 0.
    QCOMPARE(editor->textCursor().blockNumber(), 1);
    QCOMPARE(editor->textCursor().positionInBlock(), 0);

    AppTestSupport::trigger(window, QStringLiteral("Projekt &schließen"));
    // Searching without a project must report that in the panel and leave the earlier result
    // listed.
    QTest::keyClick(term, Qt::Key_Return);
    const auto labels = panel->findChildren<QLabel *>();
    bool reported = false;
    for (QLabel *label : labels)
        reported = reported || label->text() == QStringLiteral("Kein Projektverzeichnis geöffnet.");
    QVERIFY(reported);
    QCOMPARE(results->topLevelItemCount(), 1);
}

void TestProjectCommands::openingFromTreeOrHitGivesTheEditorTheKeys_data()
{
    QTest::addColumn<bool>("fromSearchHit"); // else from the file tree
    QTest::addColumn<bool>("doubleClick"); // else the Return key
    QTest::addColumn<bool>("lineGone"); // the file lost the hit's line after the search
    QTest::newRow("double-click in the tree") << false << true << false;
    QTest::newRow("Return in the tree") << false << false << false;
    QTest::newRow("double-click on a search hit") << true << true << false;
    QTest::newRow("Return on a search hit") << true << false << false;
    QTest::newRow("search hit whose line is gone") << true << false << true;
}

// What the user types right after opening a file belongs to the document, not to the
// view that was clicked (a tree would take "body {" as type-ahead).
void TestProjectCommands::openingFromTreeOrHitGivesTheEditorTheKeys()
{
    QFETCH(bool, fromSearchHit);
    QFETCH(bool, doubleClick);
    QFETCH(bool, lineGone);
    QTemporaryDir folder;
    const QString path
        = AppTestSupport::writeFile(folder.path(), QStringLiteral("style.css"), "a\nneedle\n");
    // A decoy for type-ahead: if the tree kept the focus, typing "body" would select this file
    // instead of reaching the editor.
    AppTestSupport::writeFile(folder.path(), QStringLiteral("body.css"), "");
    QSettings(AppTestSupport::iniPath(), QSettings::IniFormat)
        .setValue(QStringLiteral("project/lastPath"), folder.path());
    MainWindow window;
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    QAbstractItemView *view = nullptr;
    QModelIndex entry;
    if (fromSearchHit) {
        AppTestSupport::trigger(window, QStringLiteral("In &Dateien suchen…"));
        auto *panel = window.findChild<FileSearchPanel *>();
        auto *term = panel->findChild<QLineEdit *>();
        auto *results = panel->findChild<QTreeWidget *>();
        term->setText(QStringLiteral("needle"));
        QTest::keyClick(term, Qt::Key_Return);
        QTRY_COMPARE(results->topLevelItemCount(), 1);
        // Has to follow the wait for the results: the hit still names the second line while the
        // file on disk is now empty.
        if (lineGone)
            AppTestSupport::writeFile(folder.path(), QStringLiteral("style.css"), "");
        // An item under a collapsed parent has an empty visualRect(), which would leave the
        // double-click without a target.
        results->expandAll();
        view = results;
        entry = results->model()->index(0, 0, results->model()->index(0, 0));
    } else {
        auto *tree = window.findChild<FileTreePanel *>()->findChild<QTreeView *>();
        view = tree;
        auto *model = qobject_cast<ProjectTreeModel *>(tree->model());
        QVERIFY(model);
        QTRY_COMPARE(model->rowCount(tree->rootIndex()), 2);
        entry = model->index(path);
        // The entry must be laid out before its centre can be clicked.
        QTRY_VERIFY(!tree->visualRect(entry).isEmpty());
    }
    QVERIFY(entry.isValid());
    // Focus starts in the view, so finding it in the editor later proves that opening the file
    // moved it.
    view->setFocus();
    view->setCurrentIndex(entry);
    if (doubleClick) {
        const QPoint centre = view->visualRect(entry).center();
        // An item view accepts a double-click only on the item that was pressed before, so a plain
        // click comes first. Both go to the viewport, whose coordinates visualRect() uses.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, centre);
    } else {
        QTest::keyClick(view, Qt::Key_Return);
    }
    QCOMPARE(AppTestSupport::tabs(window)->count(), 1);
    QCOMPARE(AppTestSupport::tabs(window)->tabToolTip(0), path);

    QPlainTextEdit *editor = AppTestSupport::currentEditor(window);
    QCOMPARE(QApplication::focusWidget(), editor);
    // Keys go to whichever widget has the focus, as with a real keyboard; sending them to the
    // editor directly would hide a wrong focus.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("body {"));
    QVERIFY2(editor->toPlainText().contains(QStringLiteral("body {")),
             qPrintable(editor->toPlainText()));
}

// The moc output is included below because the Q_OBJECT class is declared in this source file, not
// in a header.
QUELLTOR_TEST_MAIN(TestProjectCommands)
#include "tst_projectcommands.moc"
