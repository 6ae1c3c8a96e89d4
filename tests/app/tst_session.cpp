/*
 * Checks that closing a main window stores its open files and the active one in the settings file,
 * and that the next window opens them again. A test fills that file either by closing a real
 * window or by writing the keys itself, then builds a MainWindow, which has its tabs back when the
 * constructor returns. The settings file and a temporary folder are shared: init() removes the
 * file, while the folder and its contents stay. Inner scopes end a window or a QSettings object
 * before its result is read back.
 */
#include "app/mainwindow.h"
#include "editor/editorpanel.h"

#include "apptestsupport.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>

#include <unistd.h>

// The open documents and the active one come back at the next start.
class TestSession : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void threeTabsComeBackInOrderWithTheSecondCurrent();
    void noTabGivesAnEmptySession();
    void deletedFilesAreLeftOut();
    void unusableStoredEntries_data();
    void unusableStoredEntries();
    void unsavedChangesAreLostWithoutAQuestion();
    void startUpWithASessionWritesNoKey();

private:
    static QStringList tabToolTips(MainWindow &window);
    static void storeSession(const QStringList &files, const QString &active);
    QString makeFile(const QString &name);
    QTemporaryDir folder;
};

// A tab's tool tip holds the full path while its text is only the file name, so the tips show
// exactly which files are open and in what order.
QStringList TestSession::tabToolTips(MainWindow &window)
{
    QStringList tips;
    QTabWidget *widget = AppTestSupport::tabs(window);
    for (int i = 0; i < widget->count(); ++i)
        tips << widget->tabToolTip(i);
    return tips;
}

// QSettings writes its changes out at the latest when it is destroyed, so the keys are on disk
// when this returns and a window built afterwards finds them.
void TestSession::storeSession(const QStringList &files, const QString &active)
{
    QSettings seed(AppTestSupport::iniPath(), QSettings::IniFormat);
    seed.setValue(QStringLiteral("session/openFiles"), files);
    seed.setValue(QStringLiteral("session/activeFile"), active);
}

QString TestSession::makeFile(const QString &name)
{
    return AppTestSupport::writeFile(folder.path(), name, "text\n");
}

// Runs before each test function and each data row; without it a window would restore the tabs
// that a former test stored.
void TestSession::init()
{
    QFile::remove(AppTestSupport::iniPath());
}

void TestSession::threeTabsComeBackInOrderWithTheSecondCurrent()
{
    const QStringList files = {makeFile(QStringLiteral("a.cpp")), makeFile(QStringLiteral("b.css")),
                               makeFile(QStringLiteral("c.txt"))};
    {
        MainWindow window;
        window.show();
        auto *panel = window.findChild<EditorPanel *>();
        for (const QString &path : files)
            panel->openFile(path);
        // The middle tab is neither the first nor the last one opened, so a restore that ignores
        // the stored active file fails the index check below.
        AppTestSupport::tabs(window)->setCurrentIndex(1);
        QVERIFY(window.close());
    }
    QSettings stored(AppTestSupport::iniPath(), QSettings::IniFormat);
    QCOMPARE(stored.value(QStringLiteral("session/openFiles")).toStringList(), files);
    QCOMPARE(stored.value(QStringLiteral("session/activeFile")).toString(), files.at(1));

    MainWindow window;
    QCOMPARE(tabToolTips(window), files);
    QCOMPARE(AppTestSupport::tabs(window)->currentIndex(), 1);
    QCOMPARE(AppTestSupport::tabs(window)->tabText(0), QStringLiteral("a.cpp"));
}

void TestSession::noTabGivesAnEmptySession()
{
    {
        MainWindow window;
        window.show();
        QVERIFY(window.close());
    }
    QSettings stored(AppTestSupport::iniPath(), QSettings::IniFormat);
    // An absent key would also read as an empty list, so only contains() shows that the empty
    // session was stored.
    QVERIFY(stored.contains(QStringLiteral("session/openFiles")));
    QCOMPARE(stored.value(QStringLiteral("session/openFiles")).toStringList(), QStringList());
    QCOMPARE(stored.value(QStringLiteral("session/activeFile")).toString(), QString());
    MainWindow window;
    QCOMPARE(AppTestSupport::tabs(window)->count(), 0);
}

void TestSession::deletedFilesAreLeftOut()
{
    const QStringList files = {makeFile(QStringLiteral("one.c")), makeFile(QStringLiteral("two.c")),
                               makeFile(QStringLiteral("three.c"))};
    storeSession(files, files.at(1));
    QVERIFY(QFile::remove(files.at(1)));
    ModalAnswerer answerer;
    MainWindow window;
    QCOMPARE(tabToolTips(window), QStringList({files.at(0), files.at(2)}));
    // The active file is gone, so the last restored tab stays current.
    QCOMPARE(AppTestSupport::tabs(window)->currentIndex(), 1);
    QCOMPARE(answerer.answered, 0);
}

// The tabs column counts kept.c too: 1 means the entry was dropped or merged with it, 2 that it
// got a tab of its own although it cannot be read.
void TestSession::unusableStoredEntries_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("tabs");
    QTest::addColumn<bool>("warned");
    QTest::newRow("missing") << "missing.c" << 1 << false;
    QTest::newRow("folder") << "subfolder" << 2 << true;
    QTest::newRow("duplicate") << "kept.c" << 1 << false;
    QTest::newRow("unreadable") << "locked.c" << 2 << true;
}

void TestSession::unusableStoredEntries()
{
    QFETCH(QString, entry);
    QFETCH(int, tabs);
    QFETCH(bool, warned);
    const QString kept = makeFile(QStringLiteral("kept.c"));
    // The folder outlives the rows, so from the second row on mkdir() returns false because
    // subfolder is there already.
    QDir(folder.path()).mkdir(QStringLiteral("subfolder"));
    const QString locked = makeFile(QStringLiteral("locked.c"));
    if (entry == QStringLiteral("locked.c")) {
        // Permission bits do not stop root from reading, so the expected warning would not appear.
        if (geteuid() == 0)
            QSKIP("root reads files without read permission");
        QFile::setPermissions(locked, QFileDevice::WriteOwner);
    }
    const QString path = folder.filePath(entry);
    // The entry is also the active file, so where it gets a tab, that tab at index 1 must be
    // current.
    storeSession({kept, path}, path);

    ModalAnswerer answerer;
    MainWindow window;
    QCOMPARE(AppTestSupport::tabs(window)->count(), tabs);
    QCOMPARE(AppTestSupport::tabs(window)->tabToolTip(0), kept);
    // A warning waits for the window it is about.
    QCOMPARE(answerer.answered, 0);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    if (warned) {
        QTRY_COMPARE(answerer.messages,
                     QStringList(QStringLiteral("Open File|Cannot open file:\n") + path));
        QCOMPARE(AppTestSupport::tabs(window)->currentIndex(), 1);
    } else {
        QCOMPARE(answerer.answered, 0);
    }
}

void TestSession::unsavedChangesAreLostWithoutAQuestion()
{
    const QString path
        = AppTestSupport::writeFile(folder.path(), QStringLiteral("draft.c"), "saved\n");
    {
        ModalAnswerer answerer;
        MainWindow window;
        window.show();
        window.findChild<EditorPanel *>()->openFile(path);
        auto *editor = AppTestSupport::tabs(window)->currentWidget()->findChild<QPlainTextEdit *>();
        // insertPlainText() counts as an edit and marks the document as modified; setPlainText()
        // would reset that flag.
        editor->insertPlainText(QStringLiteral("unsaved "));
        QVERIFY(editor->document()->isModified());
        QVERIFY(window.close());
        QCOMPARE(answerer.answered, 0);
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("saved\n"));
    MainWindow window;
    auto *editor = AppTestSupport::tabs(window)->currentWidget()->findChild<QPlainTextEdit *>();
    QCOMPARE(editor->toPlainText(), QStringLiteral("saved\n"));
}

void TestSession::startUpWithASessionWritesNoKey()
{
    const QString path = makeFile(QStringLiteral("a.c"));
    storeSession({path}, path);
    {
        // Gives the start a project folder and a tree width to restore as well, so a changed value
        // written back for either would show too.
        QSettings seed(AppTestSupport::iniPath(), QSettings::IniFormat);
        seed.setValue(QStringLiteral("project/lastPath"), folder.path());
        seed.setValue(QStringLiteral("layout/fileTreeWidth"), 300);
    }
    QFile ini(AppTestSupport::iniPath());
    QVERIFY(ini.open(QIODevice::ReadOnly));
    const QByteArray before = ini.readAll();
    ini.close();
    {
        MainWindow window;
        window.show();
        QCoreApplication::processEvents();
        QCOMPARE(AppTestSupport::tabs(window)->count(), 1);
    }
    // The window was destroyed without close(), which would store the session. Comparing the raw
    // bytes reveals an added or dropped key as well as a changed value.
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QCOMPARE(ini.readAll(), before);
}

QUELLTOR_TEST_MAIN(TestSession)
#include "tst_session.moc"
