/*
 * Drives a real EditorPanel with key clicks and mouse clicks, then reads the recovery folder to
 * see which copies of unsaved text exist and what their info files say. Each test gets a fresh
 * panel, settings and copy writer from init(), which also empties the recovery folder, so whatever
 * is found there stems from the running test. The pause interval decides how a copy comes about:
 * at zero the tests wait for copyWritten, while at 3600 * 1000 no pause ends during a test and the
 * copy must come from closing the tab or deleting the panel.
 */
#include "core/settings.h"
#include "editor/codeeditor.h"
#include "editor/editorpanel.h"
#include "editor/editortab.h"
#include "editor/recoverycopywriter.h"
#include "editor/recoverystore.h"

#include "editortestsupport.h"

#include <QDir>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>

#include <sys/stat.h>

// The editor panel keeps a copy of every document with unsaved changes and
// leaves it behind when the changes are discarded.
class TestEditorPanelRecovery : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void copiesGoToTheUsersDataFolder();
    void closingModifiedTabKeepsItsCopy();
    void closingUnmodifiedTabReportsNothing();
    void unsavedChangesEnd_data();
    void unsavedChangesEnd();
    void closingThePanelCopiesTheLastKeys();
    void panelOfItsOwnFinishesItsCopiesWhenItGoes();
    void saveAsNamesTheNewPath();

private:
    QTabWidget *tabs() const { return panel->findChild<QTabWidget *>(); }
    // The index must name an open tab: for one out of range widget() gives null, the cast passes
    // the null on, and it is dereferenced here.
    CodeEditor *editorAt(int index) const
    {
        return qobject_cast<EditorTab *>(tabs()->widget(index))->editor;
    }
    QString file(const QString &name, const QByteArray &bytes) const;
    void clickCloseButton(int index);
    static QString infoOf(const QString &copyPath);

    QTemporaryDir *dir = nullptr;
    Settings *settings = nullptr;
    RecoveryCopyWriter *copyWriter = nullptr;
    EditorPanel *panel = nullptr;
    ModalAnswerer *answerer = nullptr;
    SaveDialogAnswer saveDialog;
};

void TestEditorPanelRecovery::init()
{
    dir = new QTemporaryDir;
    // Done before the panel exists, as several tests take the absence of this folder as proof that
    // nothing was written.
    QDir(RecoveryStore::defaultFolder()).removeRecursively();
    settings = new Settings;
    copyWriter = new RecoveryCopyWriter;
    panel = new EditorPanel(settings, nullptr, copyWriter);
    panel->resize(800, 600);
    panel->show();
    panel->recoveryStore()->setPauseInterval(0);
    saveDialog = SaveDialogAnswer();
    answerer = new ModalAnswerer(saveDialog.answer());
}

// The panel was given pointers to the copy writer and the settings, so it goes before both. A test
// that deletes the panel itself must set the pointer to null, which makes the delete here do
// nothing.
void TestEditorPanelRecovery::cleanup()
{
    delete answerer;
    delete panel;
    delete copyWriter;
    delete settings;
    delete dir;
}

QString TestEditorPanelRecovery::file(const QString &name, const QByteArray &bytes) const
{
    const QString path = dir->filePath(name);
    // QVERIFY returns without a value and so cannot be used in a function that returns a string;
    // qFatal ends the whole run instead.
    if (!writeBytes(path, bytes))
        qFatal("cannot write the fixture %s", qPrintable(path));
    return path;
}

void TestEditorPanelRecovery::clickCloseButton(int index)
{
    QWidget *button = tabs()->tabBar()->tabButton(index, QTabBar::RightSide);
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
}

QString TestEditorPanelRecovery::infoOf(const QString &copyPath)
{
    const QFileInfo copy(copyPath);
    // Copy and info share the part of the name before the first underscore: "7_my_file.txt" leads
    // to "7.info". Underscores in the document's own name do no harm, since the first one ends the
    // stem.
    const QString stem = copy.fileName().left(copy.fileName().indexOf(QLatin1Char('_')));
    return copy.dir().filePath(stem + QStringLiteral(".info"));
}

void TestEditorPanelRecovery::copiesGoToTheUsersDataFolder()
{
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    QVERIFY(!dataHome.isEmpty());
    QCOMPARE(panel->recoveryStore()->folder(),
             dataHome + QStringLiteral("/Quelltor/Quelltor/recovery"));
}

void TestEditorPanelRecovery::closingModifiedTabKeepsItsCopy()
{
    const QString path = file(QStringLiteral("a.txt"), "on disk\n");
    panel->openFile(path);
    panel->openFile(file(QStringLiteral("b.txt"), "other\n"));
    tabs()->setCurrentIndex(0);
    CodeEditor *editor = editorAt(0);
    // The typed text has to follow "on disk" and its line break, as the expected copy below has
    // it.
    editor->moveCursor(QTextCursor::End);
    // Closed right after the keys, before any pause could end.
    panel->recoveryStore()->setPauseInterval(3600 * 1000);
    QTest::keyClicks(editor, QStringLiteral("hours of work"));
    QSignalSpy discarded(panel, &EditorPanel::changesDiscarded);

    clickCloseButton(0);
    QCOMPARE(tabs()->count(), 1);
    // Zero answers mean that no dialog asked about the changes; the tab closed straight away.
    QCOMPARE(answerer->answered, 0);
    QCOMPARE(discarded.size(), 1);
    const QString copy = discarded.first().first().toString();
    QVERIFY(copy.startsWith(panel->recoveryStore()->folder() + QLatin1Char('/')));
    // Read right after the click, with no waiting: the copy is complete by the time its path has
    // been reported.
    QCOMPARE(readBytes(copy), QByteArray("on disk\nhours of work"));
    QVERIFY(readBytes(infoOf(copy)).contains("\nDatei: " + path.toUtf8() + '\n'));
    QCOMPARE(readBytes(path), QByteArray("on disk\n"));
    QVERIFY(panel->openFilePaths() == QStringList {dir->filePath(QStringLiteral("b.txt"))});

    // The copy outlives the tab and the panel.
    delete panel;
    panel = nullptr;
    QCOMPARE(readBytes(copy), QByteArray("on disk\nhours of work"));
}

void TestEditorPanelRecovery::closingUnmodifiedTabReportsNothing()
{
    panel->openFile(file(QStringLiteral("a.txt"), "text\n"));
    QSignalSpy discarded(panel, &EditorPanel::changesDiscarded);
    clickCloseButton(0);
    QCOMPARE(tabs()->count(), 0);
    QCOMPARE(discarded.size(), 0);
    // init() removed the folder, so its absence shows that opening and closing an unmodified file
    // writes nothing.
    QVERIFY(!QFile::exists(panel->recoveryStore()->folder()));
}

void TestEditorPanelRecovery::unsavedChangesEnd_data()
{
    QTest::addColumn<bool>("byUndo");
    QTest::newRow("Speichern") << false;
    QTest::newRow("Rückgängig back to the saved text") << true;
}

void TestEditorPanelRecovery::unsavedChangesEnd()
{
    QFETCH(bool, byUndo);
    const QString path = file(QStringLiteral("main.cpp"), "int main() {}\n");
    panel->openFile(path);
    CodeEditor *editor = editorAt(0);
    editor->moveCursor(QTextCursor::End);
    // Set up before the typing so that no signal is missed, even one sent while the keys are being
    // handled.
    QSignalSpy written(panel->recoveryStore(), &RecoveryStore::copyWritten);
    QTest::keyClicks(editor, QStringLiteral("// more"));
    QVERIFY(written.wait());
    const QString copy = written.last().first().toString();
    QCOMPARE(readBytes(copy), QByteArray("int main() {}\n// more"));

    if (byUndo) {
        // How many keys one undo step takes back is up to the document, so the loop runs until the
        // saved state is reached.
        while (editor->document()->isModified())
            panel->undo();
    } else {
        panel->saveCurrentFile();
    }
    // Checked without a turn of the event loop: copy and info must be gone as soon as the save or
    // the last undo returns.
    QVERIFY(!QFile::exists(copy));
    QVERIFY(!QFile::exists(infoOf(copy)));
    QSignalSpy discarded(panel, &EditorPanel::changesDiscarded);
    clickCloseButton(0);
    QCOMPARE(discarded.size(), 0);
    QVERIFY(!QFile::exists(copy));
}

void TestEditorPanelRecovery::closingThePanelCopiesTheLastKeys()
{
    panel->recoveryStore()->setPauseInterval(3600 * 1000);
    const QString first = file(QStringLiteral("one.txt"), "");
    const QString second = file(QStringLiteral("two.txt"), "");
    panel->openFile(first);
    panel->openFile(second);
    QTest::keyClicks(editorAt(0), QStringLiteral("first"));
    QTest::keyClicks(editorAt(1), QStringLiteral("second"));
    // Asked for now, because the store cannot be reached through the panel once that is deleted.
    const QString folder = panel->recoveryStore()->folder();
    QVERIFY(!QFile::exists(folder));

    delete panel;
    panel = nullptr;
    // The writer outlives the panel and may still have copies to finish, so the folder is read
    // after this wait.
    copyWriter->waitForCopies();
    QStringList texts;
    // The pattern needs an underscore, which picks the copies and passes over info files named by
    // the stem alone.
    const QStringList names = QDir(folder).entryList({QStringLiteral("*_*")}, QDir::Files);
    for (const QString &name : names) {
        const QString copy = QDir(folder).filePath(name);
        const QString text = QString::fromUtf8(readBytes(copy));
        texts << text;
        // Each info, written apart from its copy, names the copy's own document.
        const QString original = text == QLatin1String("first") ? first : second;
        QVERIFY(readBytes(infoOf(copy)).contains("\nDatei: " + original.toUtf8() + '\n'));
        struct stat status;
        QCOMPARE(::stat(QFile::encodeName(copy).constData(), &status), 0);
        // The mask drops the file type bits: a regular file's 0100600 becomes 0600, readable and
        // writable by its owner alone.
        QCOMPARE(status.st_mode & 07777, mode_t(0600));
    }
    // The listing follows the copies' names, which need not match the order of the tabs.
    texts.sort();
    QCOMPARE(texts, QStringList({QStringLiteral("first"), QStringLiteral("second")}));
    // Nothing half written is left behind.
    QCOMPARE(QDir(folder).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden),
             QStringList());
    QCOMPARE(readBytes(first), QByteArray());
}

// Without a copy writer from outside, nothing of the panel's work outlives it: the
// copies are there and the lock is given up once it is deleted, with no event loop
// turn in between.
void TestEditorPanelRecovery::panelOfItsOwnFinishesItsCopiesWhenItGoes()
{
    auto *own = new EditorPanel(settings);
    own->recoveryStore()->setPauseInterval(3600 * 1000);
    own->openFile(file(QStringLiteral("own.txt"), ""));
    QTest::keyClicks(own->findChild<CodeEditor *>(), QStringLiteral("last words"));
    const QString folder = own->recoveryStore()->folder();
    // Unlike with the shared writer there is nothing to wait on afterwards, so the delete must not
    // return before the copy is on disk.
    delete own;

    const QStringList copies = QDir(folder).entryList({QStringLiteral("*_own.txt")}, QDir::Files);
    QCOMPARE(copies.size(), 1);
    QCOMPARE(readBytes(QDir(folder).filePath(copies.first())), QByteArray("last words"));
    QCOMPARE(QDir(folder).entryList({QStringLiteral("*.lock"), QStringLiteral(".*")},
                                    QDir::Files | QDir::Hidden),
             QStringList());
}

void TestEditorPanelRecovery::saveAsNamesTheNewPath()
{
    // A failed save under a new name keeps the changes; the copy's info follows
    // the tab to the name it will be saved under.
    const QString path = file(QStringLiteral("old.txt"), "old\n");
    // The folder "missing" is not created, which is what makes the save fail.
    const QString target = dir->filePath(QStringLiteral("missing/new.txt"));
    panel->openFile(path);
    CodeEditor *editor = editorAt(0);
    QSignalSpy written(panel->recoveryStore(), &RecoveryStore::copyWritten);
    QTest::keyClick(editor, Qt::Key_N);
    QVERIFY(written.wait());
    QVERIFY(readBytes(infoOf(written.last().first().toString())).contains(path.toUtf8()));

    saveDialog.targets = {target};
    panel->saveCurrentFileAs();
    QVERIFY(editor->document()->isModified());
    // wait() counts signals that arrive after it starts, so the copy under the new name has to be
    // written from the event loop, after saveCurrentFileAs() has returned.
    QVERIFY(written.wait());
    QVERIFY(readBytes(infoOf(written.last().first().toString()))
                .endsWith("\nDatei: " + target.toUtf8() + '\n'));
}

QUELLTOR_TEST_MAIN(TestEditorPanelRecovery)
#include "tst_editorpanelrecovery.moc"
