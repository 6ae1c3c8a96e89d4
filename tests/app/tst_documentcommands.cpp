/*
 * Drives the main window through its menu commands and checks what arrives in the tabs, in the
 * files on disk, in the status bar and in the stored settings. A typical test writes a file, opens
 * it through the editor panel, edits it and triggers a command by its menu text. Modal dialogs
 * block the command that opened them, so a ModalAnswerer is set up beforehand. The settings file
 * is removed before each test, but the temporary folder serves the whole class, so tests use
 * different file names.
 */
#include "app/mainwindow.h"
#include "editor/editorpanel.h"
#include "editor/recoverycopywriter.h"
#include "editor/recoverystore.h"

#include "apptestsupport.h"
#include "testsupport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>

// The document commands of the menus, from the dialog to the status bar.
class TestDocumentCommands : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void openFileStartsInTheLastProjectAndOpensTheChoice();
    void cancellingOpenChangesNothing();
    void saveWritesAndReportsThePath();
    void saveAllReportsEvenWithNothingToSave();
    void saveAllCountsWhatWasNotSaved();
    void saveNeverWritesALossyTextOverItsFile();
    void undoAndRedoReachTheCurrentEditor();
    void commandsWithoutDocumentDoNothing();
    void closingModifiedTabNamesItsCopy_data();
    void closingModifiedTabNamesItsCopy();
    void quittingKeepsCopiesOutsideTheSession();
    void copiesThatCannotBeMadeAreReported_data();
    void copiesThatCannotBeMadeAreReported();
    void restoredSessionWarnsOverTheShownWindow();
    void sessionDropsAFileTooLargeToOpen();

private:
    static QByteArray contentsOf(const QString &path);
    QTemporaryDir folder;
};

// An unreadable file gives a marker text instead of an empty array, so a missing file cannot pass
// for an empty one in a comparison.
QByteArray TestDocumentCommands::contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Qt Test calls this before each test function and each data row. Without it the next MainWindow
// would restore the session that the previous one stored.
void TestDocumentCommands::init()
{
    QFile::remove(AppTestSupport::iniPath());
}

void TestDocumentCommands::openFileStartsInTheLastProjectAndOpensTheChoice()
{
    const QString path
        = AppTestSupport::writeFile(folder.path(), QStringLiteral("main.cpp"), "int main() {}\n");
    {
        // The inner block ends the life of this object before the window is built, and the
        // destructor of QSettings writes out pending values.
        QSettings seed(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quelltor"),
                       QStringLiteral("Quelltor"));
        seed.setValue(QStringLiteral("project/lastPath"), folder.path());
    }
    MainWindow window;
    window.show();
    QString startFolder;
    ModalAnswerer answerer([&](QWidget *widget) {
        auto *dialog = qobject_cast<QFileDialog *>(widget);
        // A failing check inside the callback leaves only the callback, not the test function. The
        // comparisons after the trigger therefore still run and have to stand on their own.
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Datei öffnen"));
        startFolder = dialog->directory().absolutePath();
        ModalAnswerer::chooseFile(dialog, path);
    });
    AppTestSupport::trigger(window, QStringLiteral("Datei &öffnen…"));
    QCOMPARE(answerer.answered, 1);
    QCOMPARE(startFolder, folder.path());
    QCOMPARE(AppTestSupport::tabs(window)->count(), 1);
    // The tool tip carries the full path, which tells files of the same name apart; the tab text
    // shows just the name.
    QCOMPARE(AppTestSupport::tabs(window)->tabToolTip(0), path);
    QCOMPARE(AppTestSupport::currentEditor(window)->toPlainText(),
             QStringLiteral("int main() {}\n"));
}

void TestDocumentCommands::cancellingOpenChangesNothing()
{
    MainWindow window;
    window.show();
    // With no callback given, the answerer has to dismiss the dialog without choosing a file; the
    // tab count of 0 depends on that.
    ModalAnswerer answerer;
    AppTestSupport::trigger(window, QStringLiteral("Datei &öffnen…"));
    QCOMPARE(answerer.answered, 1);
    QCOMPARE(AppTestSupport::tabs(window)->count(), 0);
}

void TestDocumentCommands::saveWritesAndReportsThePath()
{
    const QString path = AppTestSupport::writeFile(folder.path(), QStringLiteral("a.c"), "old\n");
    MainWindow window;
    window.show();
    window.findChild<EditorPanel *>()->openFile(path);
    // A freshly opened document has its cursor at the start, so without this move the result would
    // be "new\nold\n" instead of "old\nnew\n".
    AppTestSupport::currentEditor(window)->moveCursor(QTextCursor::End);
    AppTestSupport::currentEditor(window)->insertPlainText(QStringLiteral("new\n"));
    // The dot in front of the name marks unsaved changes and has to be gone after the save.
    QCOMPARE(AppTestSupport::tabs(window)->tabText(0), QStringLiteral("● a.c"));
    AppTestSupport::trigger(window, QStringLiteral("&Speichern"));
    QCOMPARE(contentsOf(path), QByteArray("old\nnew\n"));
    QCOMPARE(AppTestSupport::tabs(window)->tabText(0), QStringLiteral("a.c"));
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Gespeichert: ") + path);
}

void TestDocumentCommands::saveAllReportsEvenWithNothingToSave()
{
    const QString first
        = AppTestSupport::writeFile(folder.path(), QStringLiteral("first.c"), "1\n");
    const QString second
        = AppTestSupport::writeFile(folder.path(), QStringLiteral("second.c"), "2\n");
    MainWindow window;
    window.show();
    // The first run has no tab open at all and must still give the message.
    AppTestSupport::trigger(window, QStringLiteral("&Alles speichern"));
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Alle Dateien gespeichert"));

    auto *panel = window.findChild<EditorPanel *>();
    panel->openFile(first);
    // Typed at the start of the document, so "1\n" becomes "x1\n". This tab is in the background
    // when the command runs, which shows that saving is not limited to the current one.
    AppTestSupport::currentEditor(window)->insertPlainText(QStringLiteral("x"));
    panel->openFile(second);
    AppTestSupport::currentEditor(window)->insertPlainText(QStringLiteral("y"));
    // The first run left the very text that is expected again below; without clearing it, a second
    // run that reports nothing would pass.
    window.statusBar()->clearMessage();
    AppTestSupport::trigger(window, QStringLiteral("&Alles speichern"));
    QCOMPARE(contentsOf(first), QByteArray("x1\n"));
    QCOMPARE(contentsOf(second), QByteArray("y2\n"));
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Alle Dateien gespeichert"));
}

// A failed save and a cancelled "Speichern unter" are not reported as saved; the tab
// that could be saved still is.
void TestDocumentCommands::saveAllCountsWhatWasNotSaved()
{
    const QString blocked
        = AppTestSupport::writeFile(folder.path(), QStringLiteral("blocked.c"), "b\n");
    const QString fine = AppTestSupport::writeFile(folder.path(), QStringLiteral("fine.c"), "f\n");
    // Never created on disk. Opening it still gives a tab, and saving that tab leads to "Speichern
    // unter".
    const QString missing = folder.filePath(QStringLiteral("missing.c"));
    MainWindow window;
    window.show();
    QStringList answered;
    // Records the titles in the order the dialogs appear and dismisses each one, which cancels
    // "Speichern unter".
    ModalAnswerer answerer([&](QWidget *widget) {
        answered << widget->windowTitle();
        ModalAnswerer::closeDialog(widget);
    });
    auto *panel = window.findChild<EditorPanel *>();
    for (const QString &path : {blocked, missing, fine}) {
        panel->openFile(path);
        AppTestSupport::currentEditor(window)->insertPlainText(QStringLiteral("x"));
    }
    // A folder in the file's place makes its save fail.
    QVERIFY(QFile::remove(blocked));
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("blocked.c")));
    // Opening the missing file may already have brought up a dialog; only those of the save are to
    // be compared.
    answered.clear();

    AppTestSupport::trigger(window, QStringLiteral("&Alles speichern"));
    // The order follows the tabs: blocked.c at index 0 fails with a message, then missing.c at
    // index 1 asks for a name. Together they make the 2 in the status text.
    QCOMPARE(answered,
             (QStringList {QStringLiteral("Speichern"), QStringLiteral("Speichern unter")}));
    // fine.c comes after both failures, so this shows that a failed save does not stop the loop
    // over the tabs.
    QCOMPARE(contentsOf(fine), QByteArray("xf\n"));
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("2 Datei(en) nicht gespeichert"));
    QCOMPARE(AppTestSupport::tabs(window)->tabText(0), QStringLiteral("● blocked.c"));
    QVERIFY(AppTestSupport::tabs(window)->tabText(1).startsWith(QStringLiteral("● ")));
    QCOMPARE(AppTestSupport::tabs(window)->tabText(2), QStringLiteral("fine.c"));

    // With the folder gone blocked.c can be written, and with tab 1 removed nothing is left that
    // needs a name. The text "xb\n" now comes from the editor alone, since the file itself was
    // deleted above.
    QVERIFY(QDir(folder.path()).rmdir(QStringLiteral("blocked.c")));
    AppTestSupport::tabs(window)->removeTab(1);
    AppTestSupport::trigger(window, QStringLiteral("&Alles speichern"));
    QCOMPARE(contentsOf(blocked), QByteArray("xb\n"));
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Alle Dateien gespeichert"));
}

// "&Speichern" on a file that is not UTF-8 opens "Speichern unter" on its own name;
// accepting that name and Qt's question whether to replace the file must still not
// write the decoded text over the original bytes.
void TestDocumentCommands::saveNeverWritesALossyTextOverItsFile()
{
    // The byte e9 followed by a line feed is not a valid UTF-8 sequence, so the text decoded from
    // it cannot be encoded back to the same bytes.
    const QByteArray latin1("caf\xe9\n");
    const QString path
        = AppTestSupport::writeFile(folder.path(), QStringLiteral("latin1.c"), latin1);
    MainWindow window;
    window.show();
    QStringList messages;
    // Says yes to everything: a box with a Yes button gets Yes, any other box gets Ok, and the
    // file dialog gets the original path again.
    ModalAnswerer answerer([&](QWidget *widget) {
        if (auto *box = qobject_cast<QMessageBox *>(widget)) {
            messages << box->text();
            ModalAnswerer::press(
                box, box->button(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok);
        } else {
            ModalAnswerer::chooseFile(widget, path);
        }
    });
    window.findChild<EditorPanel *>()->openFile(path);
    // Drops any warning shown while opening, so that the wait below cannot be satisfied by it.
    messages.clear();
    AppTestSupport::trigger(window, QStringLiteral("&Speichern"));
    // A filled list alone is not enough, because the question whether to replace the file fills it
    // while the refusal is still to come. No active modal widget means that the chain of dialogs
    // has ended.
    QTRY_VERIFY(!messages.isEmpty() && !QApplication::activeModalWidget());
    // The refusal must be the last box, after any question about replacing the file.
    QCOMPARE(messages.last(),
             QStringLiteral("Speichern würde den Inhalt dieser Datei verändern; bitte unter einem "
                            "anderen Namen speichern:\n")
                 + path);
    QCOMPARE(contentsOf(path), latin1);
}

void TestDocumentCommands::undoAndRedoReachTheCurrentEditor()
{
    const QString path = AppTestSupport::writeFile(folder.path(), QStringLiteral("u.c"), "base\n");
    MainWindow window;
    window.show();
    window.findChild<EditorPanel *>()->openFile(path);
    AppTestSupport::currentEditor(window)->insertPlainText(QStringLiteral("typed "));
    AppTestSupport::trigger(window, QStringLiteral("&Rückgängig"));
    QCOMPARE(AppTestSupport::currentEditor(window)->toPlainText(), QStringLiteral("base\n"));
    // Undoing back to the loaded text also takes the modified mark away, without a save.
    QCOMPARE(AppTestSupport::tabs(window)->tabText(0), QStringLiteral("u.c"));
    AppTestSupport::trigger(window, QStringLiteral("&Wiederholen"));
    QCOMPARE(AppTestSupport::currentEditor(window)->toPlainText(), QStringLiteral("typed base\n"));
}

void TestDocumentCommands::commandsWithoutDocumentDoNothing()
{
    MainWindow window;
    window.show();
    ModalAnswerer answerer;
    // The names hold characters outside ASCII, so they are turned into QString with fromUtf8. They
    // must match the menu texts exactly, including the mnemonic and the ellipsis.
    for (const char *command : {"&Speichern", "Speichern &unter…", "&Rückgängig", "&Wiederholen",
                                "&Neue Datei…", "&Suchen / Ersetzen…", "In &Dateien suchen…"})
        AppTestSupport::trigger(window, QString::fromUtf8(command));
    // Even the commands whose names end in an ellipsis must open no dialog while there is no
    // document and no project.
    QCOMPARE(answerer.answered, 0);
    QCOMPARE(AppTestSupport::tabs(window)->count(), 0);
}

void TestDocumentCommands::closingModifiedTabNamesItsCopy_data()
{
    QTest::addColumn<bool>("folderUsable");
    QTest::newRow("copy written") << true;
    QTest::newRow("copy folder blocked") << false;
}

// Closes a modified tab with its close button. No question is asked; the status bar names the copy
// that was kept, or says that none could be written, and the file on disk stays as it was.
void TestDocumentCommands::closingModifiedTabNamesItsCopy()
{
    QFETCH(bool, folderUsable);
    const QString folderPath = RecoveryStore::defaultFolder();
    // An earlier test or row may have left either a folder or a plain file at this path, and each
    // needs its own way of removal.
    QDir(folderPath).removeRecursively();
    QFile::remove(folderPath);
    QVERIFY(QDir().mkpath(QFileInfo(folderPath).absolutePath()));
    // A plain file under the folder's name keeps the folder from being created. The returned path
    // is checked by its length, so an empty one fails the test.
    if (!folderUsable)
        QVERIFY(AppTestSupport::writeFile(QFileInfo(folderPath).absolutePath(),
                                          QFileInfo(folderPath).fileName(), "blocked")
                    .size());
    // Taken away however the test ends, so that the tests after it get their copies.
    const auto unblock = qScopeGuard([&folderPath] { QFile::remove(folderPath); });
    const QString path = AppTestSupport::writeFile(folder.path(), QStringLiteral("c.c"), "saved\n");
    MainWindow window;
    window.show();
    window.findChild<EditorPanel *>()->openFile(path);
    // Typed at the start of the text, so the copy is expected to hold "unsaved saved\n".
    QTest::keyClicks(AppTestSupport::currentEditor(window), QStringLiteral("unsaved "));
    ModalAnswerer answerer;

    QTabBar *bar = AppTestSupport::tabs(window)->tabBar();
    QTest::mouseClick(bar->tabButton(0, QTabBar::RightSide), Qt::LeftButton);
    QCOMPARE(AppTestSupport::tabs(window)->count(), 0);
    QCOMPARE(answerer.answered, 0);
    // A copy's name ends in an underscore and the original name; whatever stands in front of that
    // is left open.
    const QStringList copies = QDir(folderPath).entryList({QStringLiteral("*_c.c")}, QDir::Files);
    if (folderUsable) {
        QCOMPARE(copies.size(), 1);
        const QString copy = QDir(folderPath).filePath(copies.first());
        QCOMPARE(contentsOf(copy), QByteArray("unsaved saved\n"));
        QCOMPARE(window.statusBar()->currentMessage(),
                 QStringLiteral("Änderungen verworfen, Kopie: ") + copy);
    } else {
        QCOMPARE(copies.size(), 0);
        QCOMPARE(window.statusBar()->currentMessage(),
                 QStringLiteral("Änderungen verworfen, Kopie konnte nicht geschrieben werden"));
    }
    // Discarding must not touch the original, whether or not the copy succeeded.
    QCOMPARE(contentsOf(path), QByteArray("saved\n"));
}

void TestDocumentCommands::quittingKeepsCopiesOutsideTheSession()
{
    const QString folderPath = RecoveryStore::defaultFolder();
    QDir(folderPath).removeRecursively();
    const QString path = AppTestSupport::writeFile(folder.path(), QStringLiteral("q.c"), "saved\n");
    // Declared outside the block so that it outlives the window: copies begun when the window
    // closes can still be finished after the window is destroyed.
    RecoveryCopyWriter copyWriter;
    {
        MainWindow window(&copyWriter);
        window.show();
        window.findChild<EditorPanel *>()->openFile(path);
        QTest::keyClicks(AppTestSupport::currentEditor(window), QStringLiteral("late "));
        QVERIFY(window.close());
    }
    // As the program does before it exits.
    copyWriter.waitForCopies();
    const QStringList copies = QDir(folderPath).entryList({QStringLiteral("*_q.c")}, QDir::Files);
    QCOMPARE(copies.size(), 1);
    QCOMPARE(contentsOf(QDir(folderPath).filePath(copies.first())), QByteArray("late saved\n"));
    QCOMPARE(contentsOf(path), QByteArray("saved\n"));

    // The session is the file on disk, and nothing else was stored.
    QSettings stored(AppTestSupport::iniPath(), QSettings::IniFormat);
    // The session names the original path, not the copy, although the text was never saved.
    QCOMPARE(stored.value(QStringLiteral("session/openFiles")).toStringList(), QStringList {path});
    QStringList keys = stored.allKeys();
    // Sorted so that the comparison does not depend on the order in which the keys are returned.
    keys.sort();
    // The full list is compared, so any further key written on closing fails the test.
    QCOMPARE(keys,
             QStringList({QStringLiteral("session/activeFile"), QStringLiteral("session/openFiles"),
                          QStringLiteral("window/geometry"), QStringLiteral("window/state")}));
}

void TestDocumentCommands::copiesThatCannotBeMadeAreReported_data()
{
    // The rows keep %1 in the message, because the folder's path is only filled in by the test
    // itself.
    QTest::addColumn<bool>("link");
    QTest::addColumn<QString>("message");
    QTest::newRow("a symbolic link")
        << true
        << QStringLiteral("Keine Kopien ungespeicherter Änderungen: %1 ist kein eigener Ordner");
    QTest::newRow("a file in the way")
        << false
        << QStringLiteral("Kopie ungespeicherter Änderungen konnte nicht geschrieben werden: %1");
}

void TestDocumentCommands::copiesThatCannotBeMadeAreReported()
{
    QFETCH(bool, link);
    QFETCH(QString, message);
    const QString folderPath = RecoveryStore::defaultFolder();
    QDir(folderPath).removeRecursively();
    QFile::remove(folderPath);
    QVERIFY(QDir().mkpath(QFileInfo(folderPath).absolutePath()));
    // The link leads to an existing folder that the tests write to, so what is left to object to
    // is the link itself.
    if (link)
        QVERIFY(QFile::link(folder.path(), folderPath));
    else
        QVERIFY(AppTestSupport::writeFile(QFileInfo(folderPath).absolutePath(),
                                          QFileInfo(folderPath).fileName(), "blocked")
                    .size());
    // Taken away however the test ends, so that the tests after it get their copies.
    const auto unblock = qScopeGuard([&folderPath] { QFile::remove(folderPath); });
    const QString path = AppTestSupport::writeFile(folder.path(), QStringLiteral("r.c"), "saved\n");
    MainWindow window;
    window.show();
    // Set before typing, so that the attempt to write a copy follows the keys without a long
    // pause. The tab stays open here, and the report has to come by itself while the event loop
    // runs.
    window.findChild<EditorPanel *>()->recoveryStore()->setPauseInterval(0);
    window.findChild<EditorPanel *>()->openFile(path);
    QTest::keyClicks(AppTestSupport::currentEditor(window), QStringLiteral("unsaved "));
    QTRY_COMPARE(window.statusBar()->currentMessage(), message.arg(folderPath));
}

// The warnings about the files of a restored session wait for the main window and
// show over it, in German, with names as they are (no markup).
void TestDocumentCommands::restoredSessionWarnsOverTheShownWindow()
{
    // The name contains markup on purpose: in rich text the tag would vanish from the shown path.
    const QString latin1
        = AppTestSupport::writeFile(folder.path(), QStringLiteral("<b>bold.c"), "caf\xe9\n");
    // The bytes are a UTF-16 little-endian mark, ff fe, then "x" and a line feed as two bytes
    // each: 2 + 2 + 2 = 6. The length is given because the array would otherwise end at the first
    // zero.
    const QString wide = AppTestSupport::writeFile(folder.path(), QStringLiteral("wide.c"),
                                                   QByteArray("\xff\xfex\0\n\0", 6));
    {
        QSettings seed(AppTestSupport::iniPath(), QSettings::IniFormat);
        seed.setValue(QStringLiteral("session/openFiles"), QStringList {latin1, wide});
    }
    QStringList seen;
    // Still null while the window is being constructed, so a box shown that early is recorded as
    // "alone".
    MainWindow *mainWindow = nullptr;
    ModalAnswerer answerer([&](QWidget *widget) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (box) {
            // Compares top-level windows, so the parent may be the main window or any widget
            // inside it. The visibility check comes last, after the comparison has ruled out a
            // null pointer.
            const bool overTheWindow = box->parentWidget()
                && box->parentWidget()->window() == mainWindow && mainWindow->isVisible();
            seen << QStringLiteral("%1|%2|%3")
                        .arg(box->windowTitle(),
                             box->textFormat() == Qt::PlainText ? QStringLiteral("plain")
                                                                : QStringLiteral("rich"),
                             overTheWindow ? QStringLiteral("over the window")
                                           : QStringLiteral("alone"));
        }
        ModalAnswerer::closeDialog(widget);
    });
    MainWindow window;
    mainWindow = &window;
    QCOMPARE(AppTestSupport::tabs(window)->count(), 2);
    // Both tabs exist after construction, yet no warning may have been shown before the window is.
    QCOMPARE(answerer.answered, 0);
    window.show();
    QTRY_COMPARE(answerer.answered, 2);
    QCOMPARE(seen, QStringList(2, QStringLiteral("Datei öffnen|plain|over the window")));
    // The path must appear unchanged at the end of the text, with its tag and without escaping.
    QVERIFY(answerer.messages.first().endsWith(QLatin1Char('\n') + latin1));
    QVERIFY(answerer.messages.last().contains(QLatin1String("UTF-16")));
}

// A stored file above the size limit is refused at start-up and not stored again, so
// the next start does not meet it.
void TestDocumentCommands::sessionDropsAFileTooLargeToOpen()
{
    const QString kept = AppTestSupport::writeFile(folder.path(), QStringLiteral("kept.c"), "x\n");
    // Grown below to 3 * 1024 * 1024 * 1024 = 3221225472 bytes. The product starts from a qint64
    // because it does not fit in a 32-bit int.
    const QString big = AppTestSupport::writeFile(folder.path(), QStringLiteral("big.log"), "");
    // Sparse, so that it costs neither time nor disk space.
    QVERIFY(QFile::resize(big, qint64(3) * 1024 * 1024 * 1024));
    {
        QSettings seed(AppTestSupport::iniPath(), QSettings::IniFormat);
        seed.setValue(QStringLiteral("session/openFiles"), QStringList {kept, big});
        // The refused file is also the active one, so the window has to fall back to the file that
        // did open, and that one is stored as active on closing.
        seed.setValue(QStringLiteral("session/activeFile"), big);
    }
    ModalAnswerer answerer;
    {
        MainWindow window;
        window.show();
        QTRY_COMPARE(answerer.answered, 1);
        // A recorded message is the dialog's title and its text, joined by a bar.
        QVERIFY(answerer.messages.first().startsWith(
            QStringLiteral("Datei öffnen|Die Datei ist zu groß zum Öffnen")));
        QCOMPARE(AppTestSupport::tabs(window)->count(), 1);
        QVERIFY(window.close());
    }
    QSettings stored(AppTestSupport::iniPath(), QSettings::IniFormat);
    QCOMPARE(stored.value(QStringLiteral("session/openFiles")).toStringList(), QStringList {kept});
    QCOMPARE(stored.value(QStringLiteral("session/activeFile")).toString(), kept);
}

QUELLTOR_TEST_MAIN(TestDocumentCommands)
#include "tst_documentcommands.moc"
