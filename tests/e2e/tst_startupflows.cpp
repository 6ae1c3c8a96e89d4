/*
 * Drives the real program through its start and quit on a test display and judges it from outside,
 * by screenshots, window titles, files on disk and stored settings. A test first prepares files
 * and settings in the project folder, then launches, sends keys or clicks, waits for the visible
 * or stored effect, and quits. The inherited `session` carries that state, so settings must be
 * stored before the launch that is to read them. Effects that come with a delay are polled up to a
 * timeout, because the program runs on its own clock.
 */
#include "flowtest.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

class TestStartupFlows : public FlowTest
{
    Q_OBJECT

private slots:
    // Qt Test runs private slots as tests, in this order. A helper declared here would be run as a
    // test too.
    void quitStoresWindowAndSessionOnly();
    void firstStartShowsLightEmptyWindow();
    void darkModeSwitchesPaletteAndSurvivesRestart();
    void aboutDialogOpensAndClosesWithReturn();
    void firstKeysGoIntoTheRestoredDocument();
    void newFileWithNothingChosenGoesIntoTheProject();
};

void TestStartupFlows::quitStoresWindowAndSessionOnly()
{
    QString error;
    QVERIFY2(session->launch(&error), qPrintable(error));
    QCOMPARE(session->mainWindowTitle(), QStringLiteral("Quelltor"));
    // Once the window is painted the event loop has run, so a deferred settings
    // write of the start-up would already be on disk.
    QVERIFY(waitUntil([this] { return windowPainted(); }, FlowSession::startTimeoutMs));
    // Must come before the quit: a key found now was written by the start, while afterwards the
    // two could not be told apart.
    QVERIFY2(session->storedKeys().isEmpty(),
             qPrintable(session->storedKeys().join(QLatin1Char(' '))));

    QVERIFY2(session->quit(&error), qPrintable(error));
    const QStringList keys = session->storedKeys();
    // The key doubles as the failure message, so a failed run names the missing one.
    for (const char *key :
         {"window/geometry", "window/state", "session/openFiles", "session/activeFile"})
        QVERIFY2(keys.contains(QLatin1String(key)), key);
}

void TestStartupFlows::firstStartShowsLightEmptyWindow()
{
    // With a settings file already there this would be a restart, and the checks of size, palette
    // and missing keys below would say nothing about defaults.
    QVERIFY(!QFile::exists(session->settingsPath()));
    QString error;
    QVERIFY2(session->launch(&error), qPrintable(error));
    QCOMPARE(session->mainWindowTitle(), QStringLiteral("Quelltor"));

    const QRect geometry = session->mainWindowGeometry();
    QVERIFY2(geometry.width() >= 900 && geometry.height() >= 600,
             qPrintable(QStringLiteral("%1 x %2").arg(geometry.width()).arg(geometry.height())));

    QImage shot;
    QVERIFY(waitUntil(
        [&] {
            // Kept outside the lambda so that the checks below examine the very picture that met
            // the condition, not a later one.
            shot = session->desktop().screenshot();
            return dominantColour(shot, statusBarBand(geometry)) == lightWindow;
        },
        FlowSession::startTimeoutMs));

    // "Bereit" is a short word at the left of the status bar: its ink ends well
    // before a longer message such as a project or save notice would.
    const QRect band = statusBarBand(geometry);
    // The lower bound rejects an empty status bar, the upper one a long message. An ink end 50
    // pixels from the band's left passes; 10 or 200 fails.
    const int inkEnd = rightmostInk(shot, band, lightWindow);
    QVERIFY2(inkEnd > band.left() + 15 && inkEnd < band.left() + 90,
             qPrintable(QString::number(inkEnd - band.left())));

    // No document: the editor side shows no white text area.
    QVERIFY(dominantColour(shot, editorBody(geometry)) != QColor(Qt::white));

    QVERIFY2(session->quit(&error), qPrintable(error));
    QVERIFY(session->storedValue(QStringLiteral("window/geometry")).toByteArray().size() > 0);
    QVERIFY(session->storedValue(QStringLiteral("window/state")).toByteArray().size() > 0);
    // An absent key also reads as an empty list, so its presence is checked separately from its
    // value.
    QVERIFY(session->storedKeys().contains(QStringLiteral("session/openFiles")));
    QCOMPARE(session->storedValue(QStringLiteral("session/openFiles")).toStringList(),
             QStringList());
    QCOMPARE(session->storedValue(QStringLiteral("session/activeFile")).toString(), QString());
    // Starting and quitting must not write the default theme; the key appears once the user
    // toggles it.
    QVERIFY(!session->storedKeys().contains(QStringLiteral("appearance/darkMode")));
}

void TestStartupFlows::darkModeSwitchesPaletteAndSurvivesRestart()
{
    // An open document is needed because the base colour is measured on the editor's text area,
    // which an empty window does not show.
    const QString path = QDir(session->projectPath()).filePath(QStringLiteral("notes.txt"));
    QVERIFY(writeFile(path, "notes\n"));
    session->storeSession(QStringList {path}, path);

    QString error;
    QVERIFY2(session->launch(&error), qPrintable(error));
    QVERIFY(waitForWindowColour(lightWindow));
    // Used for the second launch as well, so the later colour checks rely on the window coming
    // back in the same place.
    const QRect geometry = session->mainWindowGeometry();
    QCOMPARE(dominantColour(session->desktop().screenshot(), editorBody(geometry)),
             QColor(Qt::white));

    QVERIFY(session->desktop().key(QStringLiteral("ctrl+shift+d")));
    QVERIFY(waitForWindowColour(darkWindow));
    QCOMPARE(dominantColour(session->desktop().screenshot(), editorBody(geometry)), darkBase);
    // Read while the program still runs, which shows that the toggle itself stores the choice. The
    // check after the quit then shows that quitting keeps it.
    QTRY_COMPARE_WITH_TIMEOUT(session->storedValue(QStringLiteral("appearance/darkMode")).toBool(),
                              true, FlowSession::reactionTimeoutMs);
    QVERIFY2(session->quit(&error), qPrintable(error));
    QCOMPARE(session->storedValue(QStringLiteral("appearance/darkMode")).toBool(), true);

    QVERIFY2(session->launch(&error), qPrintable(error));
    QVERIFY(waitForWindowColour(darkWindow));
    QCOMPARE(dominantColour(session->desktop().screenshot(), editorBody(geometry)), darkBase);
    // A click moves the caret, and its line takes the dark tint.
    FLOW_STEP(focusEditor());
    QVERIFY(waitUntil(
        [&] {
            return colourCount(session->desktop().screenshot(), editorSide(geometry),
                               darkCurrentLine, 0)
                > 2000;
        },
        FlowSession::reactionTimeoutMs));
    // Toggling back gives the light palette and stores the choice at once.
    QVERIFY(session->desktop().key(QStringLiteral("ctrl+shift+d")));
    QVERIFY(waitForWindowColour(lightWindow));
    QCOMPARE(dominantColour(session->desktop().screenshot(), editorBody(geometry)),
             QColor(Qt::white));
    QTRY_COMPARE_WITH_TIMEOUT(session->storedValue(QStringLiteral("appearance/darkMode")).toBool(),
                              false, FlowSession::reactionTimeoutMs);
    QVERIFY2(session->quit(&error), qPrintable(error));
}

void TestStartupFlows::aboutDialogOpensAndClosesWithReturn()
{
    // A pattern anchored at both ends, so the main window's title "Quelltor" cannot match. The
    // same pattern detects the opening and the closing.
    const QString aboutTitle = QStringLiteral("^Über Quelltor$");
    QString error;
    QVERIFY2(session->launch(&error), qPrintable(error));
    QVERIFY(waitForWindowColour(lightWindow));

    // Alt+H opens "Hilfe", whose only item is the About command.
    QVERIFY(session->desktop().key(QStringLiteral("alt+h")));
    QVERIFY(session->desktop().key(QStringLiteral("Return")));
    const QString about = session->waitForWindow(aboutTitle, FlowSession::reactionTimeoutMs);
    QVERIFY2(!about.isEmpty(), "the About dialog did not open");
    // An exact size: a change to the dialog's layout has to be matched here.
    QCOMPARE(session->desktop().windowGeometry(about).size(), QSize(440, 310));

    QVERIFY(session->desktop().focus(about));
    QVERIFY(session->desktop().key(QStringLiteral("Return")));
    QVERIFY(waitUntil([&] { return session->desktop().findWindows(aboutTitle).isEmpty(); },
                      FlowSession::reactionTimeoutMs));
    QCOMPARE(session->mainWindowTitle(), QStringLiteral("Quelltor"));
    QVERIFY2(session->quit(&error), qPrintable(error));
}

void TestStartupFlows::firstKeysGoIntoTheRestoredDocument()
{
    const QDir project(session->projectPath());
    // Gives the file tree an entry besides the document, so there is a row that could compete for
    // the first keys.
    QVERIFY(project.mkpath(QStringLiteral("aaa")));
    const QString path = project.filePath(QStringLiteral("notes.txt"));
    QVERIFY(writeFile(path, "notes\n"));
    session->store(QStringLiteral("project/lastPath"), project.path());
    session->storeSession(QStringList {path}, path);

    QString error;
    QVERIFY2(session->launch(&error), qPrintable(error));
    QVERIFY(waitUntil([this] { return windowPainted(); }, FlowSession::startTimeoutMs));
    // No click first: the keys go wherever the start put the focus.
    QVERIFY(session->desktop().type(QStringLiteral("ab")));
    QVERIFY(session->desktop().key(QStringLiteral("ctrl+s")));
    // The caret starts at the top, so "ab" before "notes\n" gives "abnotes\n". Had the keys gone
    // elsewhere, the file would still read "notes\n" and the wait would time out.
    QTRY_COMPARE_WITH_TIMEOUT(readFile(path), QByteArray("abnotes\n"),
                              FlowSession::reactionTimeoutMs);
    QVERIFY2(session->quit(&error), qPrintable(error));
}

void TestStartupFlows::newFileWithNothingChosenGoesIntoTheProject()
{
    const QDir project(session->projectPath());
    // Folders sort first in the tree, so "aaa" is its top row. If the command took that row as
    // chosen, the new file would land in "aaa".
    QVERIFY(project.mkpath(QStringLiteral("aaa")));
    QVERIFY(writeFile(project.filePath(QStringLiteral("b.txt")), "b\n"));
    // Only the project is stored, no session, so no open document can influence where the new file
    // goes.
    session->store(QStringLiteral("project/lastPath"), project.path());

    QString error;
    QVERIFY2(session->launch(&error), qPrintable(error));
    QVERIFY(waitUntil([this] { return windowPainted(); }, FlowSession::startTimeoutMs));
    const QString dialog
        = openWindowWithKey(QStringLiteral("ctrl+n"), QStringLiteral("^Neue Datei$"));
    QVERIFY2(!dialog.isEmpty(), "the name dialog did not open");
    FLOW_STEP(answerNameDialog(QStringLiteral("Neue Datei"), QStringLiteral("neu.txt")));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(project.filePath(QStringLiteral("neu.txt"))),
                             FlowSession::reactionTimeoutMs);
    // Meaningful only after the wait above: before the file is created, this check would pass
    // wherever it was going to end up.
    QVERIFY(!QFileInfo::exists(project.filePath(QStringLiteral("aaa/neu.txt"))));
    QVERIFY2(session->quit(&error), qPrintable(error));
}

// The class with Q_OBJECT is declared in a source file, so its generated moc code has to be
// included after it, or the meta-object would be undefined at link time.
QUELLTOR_TEST_MAIN(TestStartupFlows)
#include "tst_startupflows.moc"
