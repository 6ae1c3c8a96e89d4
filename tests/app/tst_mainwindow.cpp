/*
 * Tests the main window's frame: menus and shortcuts, theme, splitter, focus, and what is read
 * from and written to the settings file. Most tests seed the ini file in an inner block, build a
 * window on it, and read the values back through a separate QSettings object. The file is removed
 * before each test, so a test that seeds nothing sees a first start. Since closing the window
 * stores its geometry and session, tests differ on purpose in whether they call close() or just
 * destroy the window.
 */
#include "app/mainwindow.h"
#include "core/thememanager.h"
#include "filetree/filetreepanel.h"
#include "search/filesearchpanel.h"

#include "apptestsupport.h"
#include "testsupport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QTreeView>

namespace {

// Shared by the helper below and the redo tests, so that they agree on one sequence.
const QKeySequence ctrlY(QStringLiteral("Ctrl+Y"));

// The desktop's Redo key, and Ctrl+Y beside it where that is not the same.
QList<QKeySequence> redoKeys()
{
    // The constructor takes the platform's first binding for Redo. Where that is Ctrl+Shift+Z the
    // list gets two entries; where it is Ctrl+Y already, it keeps one.
    QList<QKeySequence> keys {QKeySequence(QKeySequence::Redo)};
    if (!keys.contains(ctrlY))
        keys.append(ctrlY);
    return keys;
}

} // namespace

// Each slot builds its own window, and what they share is the ini file and the application's
// palette.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void frameOnFirstStart();
    void menusListEveryCommandInOrder();
    void noKeyIsBoundTwice();
    void redoAlsoTakesCtrlY();
    void redoKeysRedoInTheEditor_data();
    void redoKeysRedoInTheEditor();
    void saveAsDropsSequencesClaimedElsewhere();
    void startUpWritesNoKey();
    void darkModeToggleAppliesAndStores();
    void storedDarkThemeIsRestoredWithoutWriting();
    void themeSwitchRepaintsPaletteStyledLabels_data();
    void themeSwitchRepaintsPaletteStyledLabels();
    void quitEndsTheLoopThroughCloseHandling();
    void closingStoresWindowAndSession();
    void storedTreeWidthSurvivesGeometryRestore();
    void extremeTreeWidthsLeaveTheEditorUsable_data();
    void extremeTreeWidthsLeaveTheEditorUsable();
    void movingTheHandleStoresItsPosition();
    void longProjectNameLeavesTheTreeWidthAlone();
    void garbageWindowBytesKeepTheDefaultSize();
    void restoredDocumentHasTheFocus();
    void withoutDocumentsNoTreeRowIsChosen();
    void renamedProjectIsGoneAsADeletedOne_data();
    void renamedProjectIsGoneAsADeletedOne();

private:
    static QStringList storedKeys();
};

// Reads through a fresh object and returns full names with their group, such as "window/geometry".
QStringList TestMainWindow::storedKeys()
{
    return QSettings(AppTestSupport::iniPath(), QSettings::IniFormat).allKeys();
}

// Runs before each test function and each data row, so stored themes, widths and sessions do not
// carry over.
void TestMainWindow::init()
{
    QFile::remove(AppTestSupport::iniPath());
}

void TestMainWindow::frameOnFirstStart()
{
    MainWindow window;
    QCOMPARE(window.windowTitle(), QStringLiteral("Quelltor"));
    QCOMPARE(window.minimumSize(), QSize(900, 600));
    window.show();
    QVERIFY(window.width() >= 900 && window.height() >= 600);
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Bereit"));
    auto *splitter = qobject_cast<QSplitter *>(window.centralWidget());
    QVERIFY(splitter);
    QCOMPARE(splitter->orientation(), Qt::Horizontal);
    QCOMPARE(splitter->count(), 2);
    QCOMPARE(splitter->widget(0)->metaObject()->className(), "FileTreePanel");
    QCOMPARE(splitter->widget(1)->metaObject()->className(), "EditorPanel");
    // The default width, which the test of the moved handle uses as its starting point.
    QCOMPARE(splitter->sizes().at(0), 240);
    QCOMPARE(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
    // With nothing stored the light theme applies, and it is set on the whole application, not
    // just on this window.
    QCOMPARE(QApplication::palette().color(QPalette::Window).name(), QStringLiteral("#f3f3f3"));
}

// Flattens the menu bar into one list of strings: a menu gives its title, a separator a dash, and
// a command its text, a bar and its shortcuts. A single comparison then covers wording, order,
// grouping and keys.
void TestMainWindow::menusListEveryCommandInOrder()
{
    MainWindow window;
    // Standard keys are asked from Qt because they differ between platforms; the fixed ones are
    // written out. "Speichern unter" gives up Ctrl+Shift+S to "Alles speichern", so its part after
    // the bar is empty where that was its only binding.
    const QStringList expected = {
        QStringLiteral("&Datei"),
        QStringLiteral("&Neue Datei…|") + QKeySequence(QKeySequence::New).toString(),
        QStringLiteral("-"),
        QStringLiteral("Datei &öffnen…|") + QKeySequence(QKeySequence::Open).toString(),
        QStringLiteral("&Projekt öffnen…|Ctrl+Shift+O"),
        QStringLiteral("Projekt &schließen|"),
        QStringLiteral("-"),
        QStringLiteral("&Speichern|") + QKeySequence(QKeySequence::Save).toString(),
        QStringLiteral("Speichern &unter…|")
            + QKeySequence::listToString(
                MainWindow::withoutClaimed(QKeySequence::keyBindings(QKeySequence::SaveAs),
                                           {QKeySequence(QStringLiteral("Ctrl+Shift+S"))})),
        QStringLiteral("&Alles speichern|Ctrl+Shift+S"),
        QStringLiteral("-"),
        QStringLiteral("&Beenden|") + QKeySequence(QKeySequence::Quit).toString(),
        QStringLiteral("&Bearbeiten"),
        QStringLiteral("&Rückgängig|") + QKeySequence(QKeySequence::Undo).toString(),
        QStringLiteral("&Wiederholen|") + QKeySequence::listToString(redoKeys()),
        QStringLiteral("-"),
        QStringLiteral("&Suchen / Ersetzen…|") + QKeySequence(QKeySequence::Find).toString(),
        QStringLiteral("In &Dateien suchen…|Ctrl+Shift+F"),
        QStringLiteral("&Ansicht"),
        QStringLiteral("&Dark Mode|Ctrl+Shift+D"),
        QStringLiteral("&Hilfe"),
        QStringLiteral("&Über Quelltor…|"),
    };
    QStringList actual;
    const auto menus = window.menuBar()->actions();
    for (QAction *menuAction : menus) {
        actual << menuAction->text();
        const auto items = menuAction->menu()->actions();
        for (QAction *item : items) {
            if (item->isSeparator()) {
                actual << QStringLiteral("-");
                continue;
            }
            actual << item->text() + QLatin1Char('|')
                    + QKeySequence::listToString(item->shortcuts());
            // Commands stay enabled even without a document or a project, so each of them has to
            // cope with having nothing to act on.
            QVERIFY(item->isEnabled());
            // Must be true for the dark mode entry and false for all the others.
            QCOMPARE(item->isCheckable(), item->text() == QStringLiteral("&Dark Mode"));
        }
    }
    QCOMPARE(actual, expected);
    QVERIFY(!AppTestSupport::findCommand(window, QStringLiteral("&Dark Mode"))->isChecked());
}

// When two enabled actions in one window share a sequence, Qt reports it as ambiguous and triggers
// neither. The search covers actions at any depth below the window, not just those in the menus.
void TestMainWindow::noKeyIsBoundTwice()
{
    MainWindow window;
    QList<QKeySequence> seen;
    const auto actions = window.findChildren<QAction *>();
    for (QAction *action : actions) {
        const auto shortcuts = action->shortcuts();
        for (const QKeySequence &sequence : shortcuts) {
            QVERIFY2(!seen.contains(sequence), qPrintable(sequence.toString()));
            seen << sequence;
        }
    }
}

void TestMainWindow::redoAlsoTakesCtrlY()
{
    MainWindow window;
    QAction *redo = AppTestSupport::findCommand(window, QStringLiteral("&Wiederholen"));
    QVERIFY(redo);
    // Compares the order as well: the platform's key comes first, and a menu shows the first one.
    QCOMPARE(redo->shortcuts(), redoKeys());
    const auto actions = window.findChildren<QAction *>();
    for (QAction *action : actions) {
        // Redo itself is left out, as it is the one action that must have the key.
        if (action != redo)
            QVERIFY2(!action->shortcuts().contains(ctrlY), qPrintable(action->text()));
    }
}

void TestMainWindow::redoKeysRedoInTheEditor_data()
{
    QTest::addColumn<QKeySequence>("key");
    QTest::newRow("the desktop's Redo key") << QKeySequence(QKeySequence::Redo);
    QTest::newRow("Ctrl+Y") << ctrlY;
}

// Real key presses in the shown window, with the keyboard in the document.
void TestMainWindow::redoKeysRedoInTheEditor()
{
    QFETCH(QKeySequence, key);
    // Declared before the window, so it is destroyed after it and the open file stays in place for
    // as long as the window lives.
    QTemporaryDir folder;
    const QString path = AppTestSupport::writeFile(folder.path(), QStringLiteral("r.c"), "base\n");
    MainWindow window;
    window.show();
    window.activateWindow();
    // A widget gets the keyboard focus only in an active window, so the focus check below depends
    // on this wait.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.findChild<EditorPanel *>()->openFile(path);
    QPlainTextEdit *editor = AppTestSupport::currentEditor(window);
    QTRY_VERIFY(editor->hasFocus());

    QTest::keyClicks(editor, QStringLiteral("typed "));
    QCOMPARE(editor->toPlainText(), QStringLiteral("typed base\n"));
    // Letters typed without a break form one undo step, so a single undo takes back all of "typed
    // ".
    QTest::keySequence(editor, QKeySequence(QKeySequence::Undo));
    QCOMPARE(editor->toPlainText(), QStringLiteral("base\n"));
    QTest::keySequence(editor, key);
    QCOMPARE(editor->toPlainText(), QStringLiteral("typed base\n"));
}

void TestMainWindow::saveAsDropsSequencesClaimedElsewhere()
{
    const QKeySequence clash(QStringLiteral("Ctrl+Shift+S"));
    const QKeySequence other(QStringLiteral("F12"));
    // The three calls cover a list of which part is claimed, all is claimed and nothing is
    // claimed. The second must give an empty list, not fall back to the claimed key.
    QCOMPARE(MainWindow::withoutClaimed({clash, other}, {clash}), QList<QKeySequence>({other}));
    QCOMPARE(MainWindow::withoutClaimed({clash}, {clash}), QList<QKeySequence>());
    QCOMPARE(MainWindow::withoutClaimed({other}, {clash}), QList<QKeySequence>({other}));
}

void TestMainWindow::startUpWritesNoKey()
{
    {
        MainWindow window;
        window.show();
        // Lets work that was queued at start-up run as well. The window is then destroyed without
        // close(), so the storing that belongs to closing does not take part.
        QCoreApplication::processEvents();
    }
    QCOMPARE(storedKeys(), QStringList());
}

void TestMainWindow::darkModeToggleAppliesAndStores()
{
    MainWindow window;
    QAction *darkMode = AppTestSupport::findCommand(window, QStringLiteral("&Dark Mode"));
    // Goes from light to dark and, further down, back again. The stored value is read after each
    // switch with the window still open, so it must be written at once and not only on closing.
    darkMode->trigger();
    QCOMPARE(QApplication::palette().color(QPalette::Window).name(), QStringLiteral("#1e1e1e"));
    QCOMPARE(QSettings(AppTestSupport::iniPath(), QSettings::IniFormat)
                 .value("appearance/darkMode")
                 .toBool(),
             true);
    darkMode->trigger();
    QCOMPARE(QApplication::palette().color(QPalette::Window).name(), QStringLiteral("#f3f3f3"));
    QCOMPARE(QSettings(AppTestSupport::iniPath(), QSettings::IniFormat)
                 .value("appearance/darkMode")
                 .toBool(),
             false);
}

void TestMainWindow::storedDarkThemeIsRestoredWithoutWriting()
{
    {
        QSettings seed(AppTestSupport::iniPath(), QSettings::IniFormat);
        seed.setValue(QStringLiteral("appearance/darkMode"), true);
    }
    // Taken after the block above has written the file, so that a later change can only come from
    // the window.
    const QDateTime before = QFileInfo(AppTestSupport::iniPath()).lastModified();
    {
        MainWindow window;
        QVERIFY(AppTestSupport::findCommand(window, QStringLiteral("&Dark Mode"))->isChecked());
        QCOMPARE(QApplication::palette().color(QPalette::Base).name(), QStringLiteral("#252526"));
    }
    QCOMPARE(storedKeys(), QStringList({QStringLiteral("appearance/darkMode")}));
    // The list of keys would not show that the same value was written again; the time of the last
    // change can.
    QCOMPARE(QFileInfo(AppTestSupport::iniPath()).lastModified(), before);
}

void TestMainWindow::themeSwitchRepaintsPaletteStyledLabels_data()
{
    QTest::addColumn<bool>("startDark");
    QTest::newRow("starting light") << false;
    QTest::newRow("starting dark") << true;
}

// The tree's header and the search status take their colour from the palette through a
// style sheet; what they paint must follow every switch of the theme.
void TestMainWindow::themeSwitchRepaintsPaletteStyledLabels()
{
    QFETCH(bool, startDark);
    // The temporary object is destroyed at the end of this statement, which writes the value
    // before the window reads it.
    QSettings(AppTestSupport::iniPath(), QSettings::IniFormat)
        .setValue(QStringLiteral("appearance/darkMode"), startDark);
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Brings up the search panel, whose status label has to be visible for the check below.
    AppTestSupport::trigger(window, QStringLiteral("In &Dateien suchen…"));
    QLabel *header = window.findChild<FileTreePanel *>()->findChild<QLabel *>();
    QLabel *status = nullptr;
    // The label is recognised by its exact style sheet, so a change to that text in the panel has
    // to be repeated here.
    for (QLabel *label : window.findChild<FileSearchPanel *>()->findChildren<QLabel *>()) {
        if (label->styleSheet() == QStringLiteral("color: palette(mid);"))
            status = label;
    }
    QVERIFY(header && status && status->isVisible());
    status->setText(QString(6, QChar(0x2588))); // full blocks: pixels of the text colour only

    // Tells whether at least one pixel has exactly this colour. Smoothed edges would give mixed
    // tones, which is why the text consists of solid blocks.
    const auto paints = [](QLabel *label, const QColor &colour) {
        const QImage image = label->grab().toImage();
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixelColor(x, y).rgb() == colour.rgb())
                    return true;
            }
        }
        return false;
    };
    const QColor lightMid = ThemeManager::paletteFor(ThemeManager::Light).color(QPalette::Mid);
    const QColor darkMid = ThemeManager::paletteFor(ThemeManager::Dark).color(QPalette::Mid);
    bool dark = startDark;
    // Three rounds see the start theme, the other one and the start theme again. Starting light,
    // the expected colours are light, dark, light.
    for (int toggle = 0; toggle < 3; ++toggle) {
        const QColor now = dark ? darkMid : lightMid;
        const QColor before = dark ? lightMid : darkMid;
        const QString when = QStringLiteral("after %1 switches").arg(toggle);
        // A pixel near the corner belongs to the header's background, away from its text.
        QCOMPARE(header->grab().toImage().pixelColor(1, 1).name(), now.name());
        QVERIFY2(paints(status, now), qPrintable(when));
        // The old colour must be gone too; a label repainted only in part would show both and pass
        // the check before this one.
        QVERIFY2(!paints(status, before), qPrintable(when));
        AppTestSupport::trigger(window, QStringLiteral("&Dark Mode"));
        dark = !dark;
    }
}

void TestMainWindow::quitEndsTheLoopThroughCloseHandling()
{
    MainWindow window;
    window.show();
    QAction *quit = AppTestSupport::findCommand(window, QStringLiteral("&Beenden"));
    // A timer of 0 fires once the event loop runs. Triggered directly, the command would come
    // before exec(), when there is no loop to end.
    QTimer::singleShot(0, quit, &QAction::trigger);
    // A safety net: if quitting did not end the loop, end it ourselves and fail below. The
    // timer goes with this function, so it can never end a later test's loop.
    bool rescued = false;
    QTimer rescue;
    rescue.setSingleShot(true);
    connect(&rescue, &QTimer::timeout, this, [&rescued] {
        rescued = true;
        QCoreApplication::exit(1);
    });
    rescue.start(10000);
    // The ordinary way out returns 0, while the rescue timer leaves with 1, so the two cannot be
    // confused.
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(!rescued);
    QVERIFY(!window.isVisible());
    // The stored geometry proves that the window went through its close handling and that the loop
    // was not merely stopped.
    QVERIFY(storedKeys().contains(QStringLiteral("window/geometry")));
}

void TestMainWindow::closingStoresWindowAndSession()
{
    {
        MainWindow window;
        window.show();
        QVERIFY(window.close());
    }
    QSettings stored(AppTestSupport::iniPath(), QSettings::IniFormat);
    QVERIFY(!stored.value(QStringLiteral("window/geometry")).toByteArray().isEmpty());
    QVERIFY(!stored.value(QStringLiteral("window/state")).toByteArray().isEmpty());
    // An absent key would also read as an empty list, so its presence is checked separately from
    // its value.
    QVERIFY(stored.contains(QStringLiteral("session/openFiles")));
    QCOMPARE(stored.value(QStringLiteral("session/openFiles")).toStringList(), QStringList());
    QCOMPARE(stored.value(QStringLiteral("session/activeFile")).toString(), QString());
}

void TestMainWindow::storedTreeWidthSurvivesGeometryRestore()
{
    {
        MainWindow window;
        // The first window only serves to store a geometry of 1400 by 900. The tree width is then
        // seeded apart from it.
        window.resize(1400, 900);
        window.show();
        QVERIFY(window.close());
    }
    {
        QSettings seed(AppTestSupport::iniPath(), QSettings::IniFormat);
        seed.setValue(QStringLiteral("layout/fileTreeWidth"), 300);
    }
    MainWindow window;
    window.show();
    QCOMPARE(window.size(), QSize(1400, 900));
    auto *splitter = qobject_cast<QSplitter *>(window.centralWidget());
    // Restoring the geometry resizes the window, and a splitter shares out its space anew on a
    // resize. The stored 300 has to hold after that, hence the wait.
    QTRY_COMPARE(splitter->sizes().at(0), 300);
}

void TestMainWindow::extremeTreeWidthsLeaveTheEditorUsable_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::newRow("negative") << QVariant(-1);
    QTest::newRow("a billion") << QVariant(1000000000);
    QTest::newRow("garbage") << QVariant(QStringLiteral("wide"));
}

void TestMainWindow::extremeTreeWidthsLeaveTheEditorUsable()
{
    QFETCH(QVariant, stored);
    {
        QSettings seed(AppTestSupport::iniPath(), QSettings::IniFormat);
        seed.setValue(QStringLiteral("layout/fileTreeWidth"), stored);
    }
    MainWindow window;
    window.show();
    auto *splitter = qobject_cast<QSplitter *>(window.centralWidget());
    QVERIFY(splitter->sizes().at(0) >= 0);
    // However wide the tree is asked to be, the editor keeps at least 200 pixels.
    QVERIFY(splitter->widget(1)->width() >= 200);
    // The value is limited where it is used, not corrected in the file.
    QCOMPARE(
        QSettings(AppTestSupport::iniPath(), QSettings::IniFormat).value("layout/fileTreeWidth"),
        stored);
}

void TestMainWindow::movingTheHandleStoresItsPosition()
{
    MainWindow window;
    window.show();
    auto *splitter = qobject_cast<QSplitter *>(window.centralWidget());
    // Handle 1 lies between the two panels; the handle at index 0 belongs to the first widget and
    // stays hidden.
    QSplitterHandle *handle = splitter->handle(1);
    const QPoint grip = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    // Built by hand to describe a drag: no button changes in this event, but the left one is held
    // down.
    QMouseEvent move(QEvent::MouseMove, QPointF(grip + QPoint(60, 0)),
                     handle->mapToGlobal(QPointF(grip + QPoint(60, 0))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(60, 0));
    const int width = splitter->sizes().at(0);
    // Asks only for a width other than the default; the stored value is then compared with what
    // the splitter really uses.
    QVERIFY(width != 240);
    QCOMPARE(QSettings(AppTestSupport::iniPath(), QSettings::IniFormat)
                 .value("layout/fileTreeWidth")
                 .toInt(),
             width);
}

// A header that cannot get narrower than its longest word would push the handle out and
// store its own width over the user's.
void TestMainWindow::longProjectNameLeavesTheTreeWidthAlone()
{
    QTemporaryDir parent;
    const QString name = QStringLiteral("ein_sehr_langer_projektordnername_ohne_leerzeich");
    // Guards the premise: a name shortened by a later edit might no longer be wider than the tree.
    QCOMPARE(name.size(), 48);
    QVERIFY(QDir(parent.path()).mkdir(name));
    {
        QSettings seed(AppTestSupport::iniPath(), QSettings::IniFormat);
        seed.setValue(QStringLiteral("layout/fileTreeWidth"), 300);
        seed.setValue(QStringLiteral("project/lastPath"), parent.filePath(name));
    }
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *splitter = qobject_cast<QSplitter *>(window.centralWidget());
    QCOMPARE(splitter->sizes().at(0), 300);

    QSplitterHandle *handle = splitter->handle(1);
    const QPoint grip = handle->rect().center();
    // From a width of 300, a drag of 100 to the left must end at 200. A header that insists on its
    // longest word would stop the handle earlier.
    const QPoint target = grip - QPoint(100, 0);
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QMouseEvent move(QEvent::MouseMove, QPointF(target), handle->mapToGlobal(QPointF(target)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, target);
    QCOMPARE(splitter->sizes().at(0), 200);
    QVERIFY(window.close());
    // Checked as text in the file after closing, so a width stored late by the layout would be
    // noticed.
    QCOMPARE(
        AppTestSupport::storedOnDisk(QStringLiteral("layout"), QStringLiteral("fileTreeWidth")),
        QStringLiteral("200"));
}

void TestMainWindow::garbageWindowBytesKeepTheDefaultSize()
{
    QSize defaultSize;
    {
        MainWindow window;
        // Measured on a window without stored settings, so the test needs no fixed number and
        // follows a changed default.
        defaultSize = window.size();
    }
    {
        QSettings seed(AppTestSupport::iniPath(), QSettings::IniFormat);
        // The length of 10 takes in the literal's closing zero: 1 + 7 + 1 bytes and that zero.
        seed.setValue(QStringLiteral("window/geometry"), QByteArray("\x01garbage\xff", 10));
        seed.setValue(QStringLiteral("window/state"), QByteArray("not a state"));
    }
    MainWindow window;
    QCOMPARE(window.size(), defaultSize);
    window.show();
    QVERIFY(window.width() >= 900 && window.height() >= 600);
}

void TestMainWindow::restoredDocumentHasTheFocus()
{
    QTemporaryDir project;
    // A folder starting with "a" gives the tree something to jump to when "a" is typed, so a focus
    // in the wrong place would show.
    QVERIFY(QDir(project.path()).mkdir(QStringLiteral("aaa")));
    const QStringList files {AppTestSupport::writeFile(project.path(), "a.txt", "eins\n"),
                             AppTestSupport::writeFile(project.path(), "b.txt", "zwei\n"),
                             AppTestSupport::writeFile(project.path(), "c.txt", "drei\n")};
    {
        QSettings seed(AppTestSupport::iniPath(), QSettings::IniFormat);
        seed.setValue(QStringLiteral("project/lastPath"), project.path());
        seed.setValue(QStringLiteral("session/openFiles"), files);
        // The middle file is neither the first nor the last one opened, so it is current only if
        // the stored value was followed.
        seed.setValue(QStringLiteral("session/activeFile"), files.at(1));
    }
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QPlainTextEdit *editor = AppTestSupport::currentEditor(window);
    QVERIFY(editor);
    QCOMPARE(editor->toPlainText(), QStringLiteral("zwei\n"));
    // The focus may settle only after the window has become active, hence the wait.
    QTRY_COMPARE(QApplication::focusWidget(), editor);

    // The first keys typed go into the document, not to the tree's search by name.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("a"));
    // The cursor stands at the start, so the typed letter turns "zwei" into "azwei".
    QCOMPARE(editor->toPlainText(), QStringLiteral("azwei\n"));
    QVERIFY(
        !window.findChild<FileTreePanel *>()->findChild<QTreeView *>()->currentIndex().isValid());
}

void TestMainWindow::withoutDocumentsNoTreeRowIsChosen()
{
    QTemporaryDir project;
    QVERIFY(QDir(project.path()).mkdir(QStringLiteral("aaa")));
    QVERIFY(!AppTestSupport::writeFile(project.path(), "b.txt", "b\n").isEmpty());
    {
        QSettings seed(AppTestSupport::iniPath(), QSettings::IniFormat);
        seed.setValue(QStringLiteral("project/lastPath"), project.path());
    }
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto *tree = window.findChild<FileTreePanel *>()->findChild<QTreeView *>();
    // The rows are the folder aaa and b.txt. They are loaded in the background, so the count is
    // waited for.
    QTRY_COMPARE(tree->model()->rowCount(tree->rootIndex()), 2);
    // The tree may take the focus, now that it has rows, but no row becomes current by that.
    tree->clearFocus();
    // The focus is cleared first so that setting it sends a real focus event. On such an event
    // Qt's item views make their first row current if none is.
    tree->setFocus(Qt::ActiveWindowFocusReason);
    QTRY_VERIFY(tree->hasFocus());
    QVERIFY(!tree->currentIndex().isValid());

    // Answers the question for a name. Any other dialog is closed and leaves a message, which the
    // empty list expected below would reveal.
    ModalAnswerer answerer([](QWidget *widget) {
        if (auto *input = qobject_cast<QInputDialog *>(widget)) {
            input->setTextValue(QStringLiteral("neu.txt"));
            input->accept();
        } else {
            ModalAnswerer::closeDialog(widget);
        }
    });
    AppTestSupport::trigger(window, QStringLiteral("&Neue Datei…"));
    QCOMPARE(answerer.messages, QStringList());
    QVERIFY(QFileInfo(project.filePath(QStringLiteral("neu.txt"))).isFile());
    // With the folder aaa current, the new file could have landed inside it; without a current row
    // it belongs in the project's root.
    QVERIFY(!QFileInfo::exists(project.filePath(QStringLiteral("aaa/neu.txt"))));
}

void TestMainWindow::renamedProjectIsGoneAsADeletedOne_data()
{
    QTest::addColumn<bool>("deleted"); // else renamed
    QTest::newRow("renamed") << false;
    QTest::newRow("deleted") << true;
}

// The title and the remembered project stay, as for a stored project that no longer exists.
void TestMainWindow::renamedProjectIsGoneAsADeletedOne()
{
    QFETCH(bool, deleted);
    QTemporaryDir parent;
    QDir dir(parent.path());
    QVERIFY(dir.mkdir(QStringLiteral("projekt")));
    const QString project = dir.filePath(QStringLiteral("projekt"));
    QVERIFY(!AppTestSupport::writeFile(project, "a.txt", "a\n").isEmpty());
    {
        QSettings seed(AppTestSupport::iniPath(), QSettings::IniFormat);
        seed.setValue(QStringLiteral("project/lastPath"), project);
    }
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *tree = window.findChild<FileTreePanel *>()->findChild<QTreeView *>();
    // The view may have no model at all, which counts as 0 rows instead of being dereferenced.
    QTRY_COMPARE(tree->model() ? tree->model()->rowCount(tree->rootIndex()) : 0, 1);

    QVERIFY(deleted ? QDir(project).removeRecursively()
                    : dir.rename(QStringLiteral("projekt"), QStringLiteral("umbenannt")));
    // Nothing tells the window about the change on disk; the tree has to notice it by itself, so
    // the test waits.
    QTRY_COMPARE(tree->model() ? tree->model()->rowCount(tree->rootIndex()) : 0, 0);
    QCOMPARE(window.windowTitle(), QStringLiteral("Quelltor – ") + project);
    QVERIFY(window.close());
    // Closing must not replace the remembered path with an empty one, although the folder is no
    // longer there.
    QCOMPARE(AppTestSupport::storedOnDisk(QStringLiteral("project"), QStringLiteral("lastPath")),
             project);
}

QUELLTOR_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
