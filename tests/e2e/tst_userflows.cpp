#include "flowsession.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>

namespace {

const QColor lightWindow(QStringLiteral("#f3f3f3"));
const QColor darkWindow(QStringLiteral("#1e1e1e"));
const QColor darkBase(QStringLiteral("#252526"));
const QColor darkCurrentLine(QStringLiteral("#2d2d30"));
const QColor cppKeyword(QStringLiteral("#569cd6"));
const QColor lightAlternateRow(QStringLiteral("#e8e8e8"));

// The status bar is the bottom strip of the window, about 20 pixels high; this
// is a band inside it that stays clear of its top edge and the size grip.
QRect statusBarBand(const QRect &window)
{
    return QRect(window.left() + 2, window.bottom() - 16, window.width() - 30, 12);
}

// The splitter handle between the file tree and the editor is painted in the
// window colour, while the tree's frame and contents are not: the first such
// pixel along the middle row, from inside the tree, is where the tree ends.
int fileTreeWidthOnScreen(const QImage &shot, const QRect &window, const QColor &background)
{
    const int y = window.center().y();
    for (int x = window.left() + 20; x < window.right(); ++x) {
        if (QColor(shot.pixel(x, y)) == background)
            return x - window.left();
    }
    return -1;
}

// A point well inside the editor's text area when the file tree has its
// default width and no search panel is shown.
QPoint insideEditor(const QRect &window)
{
    return QPoint(window.left() + 240 + (window.width() - 240) / 2, window.center().y());
}

// Most of the editor's text area below its first lines, with the file tree at
// its default width.
QRect editorBody(const QRect &window)
{
    return QRect(window.left() + 300, window.top() + 150, window.width() - 340,
                 window.height() - 250);
}

// The editor side from the tab bar down, where the text of a short file is.
QRect editorSide(const QRect &window)
{
    return QRect(window.left() + 250, window.top() + 50, window.width() - 260,
                 window.height() - 100);
}

// The strip of the editor side that holds the tab bar, below the menu bar.
QRect tabBarStrip(const QRect &window)
{
    return QRect(window.left() + 250, window.top() + 20, window.width() - 260, 28);
}

// Fusion paints the selected row with a gradient of the highlight blue.
bool isSelectionBlue(QRgb pixel)
{
    return qBlue(pixel) > 180 && qRed(pixel) < 80;
}

// The middle of the selected row of the file tree, or a null point.
QPoint selectedTreeRow(const QImage &shot, const QRect &window)
{
    const int x = window.left() + 150;
    int first = -1;
    int last = -1;
    for (int y = window.top() + 40; y < window.bottom() - 40; ++y) {
        if (isSelectionBlue(shot.pixel(x, y))) {
            if (first < 0)
                first = y;
            last = y;
        } else if (first >= 0) {
            break;
        }
    }
    return first < 0 ? QPoint() : QPoint(x, (first + last) / 2);
}

// Empty space in the file tree, below the few entries of a test project.
QPoint emptyTreeSpace(const QRect &window)
{
    return QPoint(window.left() + 100, window.bottom() - 100);
}

// The middle of the first band of rows in `area` that hold a run of at least
// `minRun` pixels of `colour`, or a null point. Wide runs of one flat colour are
// row backgrounds; buttons and frames are narrower or shaded.
QPoint firstBandOf(const QImage &shot, const QRect &area, const QColor &colour, int minRun)
{
    const QRgb wanted = colour.rgb() & RGB_MASK;
    int first = -1;
    int last = -1;
    int runX = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        int run = 0;
        bool wide = false;
        for (int x = area.left(); x <= area.right() && !wide; ++x) {
            run = (shot.pixel(x, y) & RGB_MASK) == wanted ? run + 1 : 0;
            if (run >= minRun) {
                wide = true;
                runX = x - run / 2;
            }
        }
        if (wide) {
            if (first < 0)
                first = y;
            last = y;
        } else if (first >= 0) {
            break;
        }
    }
    return first < 0 ? QPoint() : QPoint(runX, (first + last) / 2);
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Runs a helper of the flows, which checks with QVERIFY itself, and ends the
// flow at once when one of its checks failed.
#define FLOW_STEP(call)                                                                            \
    do {                                                                                           \
        call;                                                                                      \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (false)

class TestUserFlows : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void quitStoresWindowAndSessionOnly();
    void firstStartShowsLightEmptyWindow();
    void projectOpensThroughFolderDialog();
    void fileTreeOpensCreatesAndDeletes();
    void darkModeSwitchesPaletteAndSurvivesRestart();
    void aboutDialogOpensAndClosesWithReturn();
    void restartRestoresGeometryAndFileTreeWidth();
    void indentationKeysFollowSettings_data();
    void indentationKeysFollowSettings();
    void saveAsPhpRecoloursText();
    void findAndReplaceWorkFromTheKeyboard();
    void searchInFilesJumpsToTheHit();
    void restartRestoresProjectAndTabs();
    void heldKeyKeepsLargeFileResponsive();
    void findFieldKeepsLargeFileResponsive();
    void readmeScreenshots();

private:
    bool windowPainted() const;
    // Opens `path` through "Datei öffnen" and its real file dialog.
    void openFileThroughDialog(const QString &path);
    // Clicks into the editor, so that keys go to the text.
    void focusEditor();
    // Focuses the file tree and selects its `row`-th visible entry (from 0).
    void selectTreeRow(int row);
    // Opens the file tree's context menu at `where` and runs its `entry`-th
    // enabled item (from 0).
    void chooseFromTreeMenu(QPoint where, int entry);
    // Types `name` into the name dialog titled `title` and confirms it.
    void answerNameDialog(const QString &title, const QString &name);
    // Waits until the window's status bar shows `background`, the palette's
    // window colour.
    bool waitForWindowColour(const QColor &background) const;
    // Opens `folder` through the project command and its real folder dialog.
    void openProjectThroughDialog(const QString &folder);

    std::unique_ptr<FlowSession> session;
};

void TestUserFlows::init()
{
    session = std::make_unique<FlowSession>();
    QString error;
    QVERIFY2(session->startDisplay(&error), qPrintable(error));
}

void TestUserFlows::cleanup()
{
    session.reset();
}

bool TestUserFlows::windowPainted() const
{
    const QRect geometry = session->mainWindowGeometry();
    if (!geometry.isValid())
        return false;
    // An unpainted window shows the black root of the empty display.
    return dominantColour(session->desktop().screenshot(), statusBarBand(geometry))
        != QColor(Qt::black);
}

bool TestUserFlows::waitForWindowColour(const QColor &background) const
{
    return waitUntil(
        [&] {
            const QRect geometry = session->mainWindowGeometry();
            return geometry.isValid()
                && dominantColour(session->desktop().screenshot(), statusBarBand(geometry))
                == background;
        },
        FlowSession::reactionTimeoutMs);
}

void TestUserFlows::openProjectThroughDialog(const QString &folder)
{
    QVERIFY(session->focusMainWindow());
    QVERIFY(session->desktop().key(QStringLiteral("ctrl+shift+o")));
    const QString dialog = session->waitForWindow(QStringLiteral("^Projektverzeichnis öffnen$"),
                                                  FlowSession::reactionTimeoutMs);
    QVERIFY2(!dialog.isEmpty(), "the folder dialog did not open");
    // The dialog's name field has the focus; a typed path and Return choose it.
    QVERIFY(session->desktop().focus(dialog));
    QVERIFY(session->desktop().type(folder));
    QVERIFY(session->desktop().key(QStringLiteral("Return")));
    QTRY_COMPARE_WITH_TIMEOUT(session->mainWindowTitle(), QStringLiteral("Quelltor – ") + folder,
                              FlowSession::reactionTimeoutMs);
    QVERIFY(
        session->desktop().findWindows(QStringLiteral("^Projektverzeichnis öffnen$")).isEmpty());
    QVERIFY(session->focusMainWindow());
}

void TestUserFlows::openFileThroughDialog(const QString &path)
{
    QVERIFY(session->focusMainWindow());
    QVERIFY(session->desktop().key(QStringLiteral("ctrl+o")));
    const QString dialog
        = session->waitForWindow(QStringLiteral("^Datei öffnen$"), FlowSession::reactionTimeoutMs);
    QVERIFY2(!dialog.isEmpty(), "the file dialog did not open");
    QVERIFY(session->desktop().focus(dialog));
    QVERIFY(session->desktop().type(path));
    QVERIFY(session->desktop().key(QStringLiteral("Return")));
    QVERIFY(waitUntil(
        [&] { return session->desktop().findWindows(QStringLiteral("^Datei öffnen$")).isEmpty(); },
        FlowSession::reactionTimeoutMs));
    QVERIFY(session->focusMainWindow());
}

void TestUserFlows::focusEditor()
{
    QVERIFY(session->focusMainWindow());
    QVERIFY(session->desktop().click(insideEditor(session->mainWindowGeometry())));
}

void TestUserFlows::quitStoresWindowAndSessionOnly()
{
    QString error;
    QVERIFY2(session->launch(&error), qPrintable(error));
    QCOMPARE(session->mainWindowTitle(), QStringLiteral("Quelltor"));
    // Once the window is painted the event loop has run, so a deferred settings
    // write of the start-up would already be on disk.
    QVERIFY(waitUntil([this] { return windowPainted(); }, FlowSession::startTimeoutMs));
    QVERIFY2(session->storedKeys().isEmpty(),
             qPrintable(session->storedKeys().join(QLatin1Char(' '))));

    QVERIFY2(session->quit(&error), qPrintable(error));
    const QStringList keys = session->storedKeys();
    for (const char *key :
         {"window/geometry", "window/state", "session/openFiles", "session/activeFile"})
        QVERIFY2(keys.contains(QLatin1String(key)), key);
}

void TestUserFlows::firstStartShowsLightEmptyWindow()
{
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
            shot = session->desktop().screenshot();
            return dominantColour(shot, statusBarBand(geometry)) == lightWindow;
        },
        FlowSession::startTimeoutMs));

    // "Bereit" is a short word at the left of the status bar: its ink ends well
    // before a longer message such as a project or save notice would.
    const QRect band = statusBarBand(geometry);
    const int inkEnd = rightmostInk(shot, band, lightWindow);
    QVERIFY2(inkEnd > band.left() + 15 && inkEnd < band.left() + 90,
             qPrintable(QString::number(inkEnd - band.left())));

    // No document: the editor side shows no white text area.
    const QRect editorSide(geometry.left() + geometry.width() / 2, geometry.top() + 100,
                           geometry.width() / 3, geometry.height() / 2);
    QVERIFY(dominantColour(shot, editorSide) != QColor(Qt::white));

    QVERIFY2(session->quit(&error), qPrintable(error));
    QVERIFY(session->storedValue(QStringLiteral("window/geometry")).toByteArray().size() > 0);
    QVERIFY(session->storedValue(QStringLiteral("window/state")).toByteArray().size() > 0);
    QVERIFY(session->storedKeys().contains(QStringLiteral("session/openFiles")));
    QCOMPARE(session->storedValue(QStringLiteral("session/openFiles")).toStringList(),
             QStringList());
    QCOMPARE(session->storedValue(QStringLiteral("session/activeFile")).toString(), QString());
    QVERIFY(!session->storedKeys().contains(QStringLiteral("appearance/darkMode")));
}

void TestUserFlows::projectOpensThroughFolderDialog()
{
    QString error;
    QVERIFY2(session->launch(&error), qPrintable(error));
    FLOW_STEP(openProjectThroughDialog(session->projectPath()));
    QTRY_COMPARE_WITH_TIMEOUT(session->storedValue(QStringLiteral("project/lastPath")).toString(),
                              session->projectPath(), FlowSession::reactionTimeoutMs);
    QVERIFY2(session->quit(&error), qPrintable(error));

    // The project comes back at the next start.
    QVERIFY2(session->launch(&error), qPrintable(error));
    QTRY_COMPARE_WITH_TIMEOUT(session->mainWindowTitle(),
                              QStringLiteral("Quelltor – ") + session->projectPath(),
                              FlowSession::reactionTimeoutMs);
    QVERIFY2(session->quit(&error), qPrintable(error));
}

void TestUserFlows::selectTreeRow(int row)
{
    const QRect geometry = session->mainWindowGeometry();
    QVERIFY(session->focusMainWindow());
    QVERIFY(session->desktop().click(emptyTreeSpace(geometry)));
    QString keys = QStringLiteral("Home");
    for (int step = 0; step < row; ++step)
        keys += QStringLiteral(" Down");
    QVERIFY(session->desktop().key(keys));
}

void TestUserFlows::chooseFromTreeMenu(QPoint where, int entry)
{
    const QStringList before = session->desktop().visibleWindows();
    QVERIFY(session->desktop().click(where, 3));
    // The menu is a window of its own; keys go to it once it is there.
    QVERIFY(waitUntil([&] { return session->desktop().visibleWindows().size() > before.size(); },
                      FlowSession::reactionTimeoutMs));
    QString keys;
    for (int step = 0; step <= entry; ++step)
        keys += QStringLiteral("Down ");
    QVERIFY(session->desktop().key(keys + QStringLiteral("Return")));
}

void TestUserFlows::answerNameDialog(const QString &title, const QString &name)
{
    const QString dialog = session->waitForWindow(QLatin1Char('^') + title + QLatin1Char('$'),
                                                  FlowSession::reactionTimeoutMs);
    QVERIFY2(!dialog.isEmpty(), qPrintable(title));
    QVERIFY(session->desktop().focus(dialog));
    QVERIFY(session->desktop().type(name));
    QVERIFY(session->desktop().key(QStringLiteral("Return")));
    QVERIFY(waitUntil(
        [&] {
            return session->desktop()
                .findWindows(QLatin1Char('^') + title + QLatin1Char('$'))
                .isEmpty();
        },
        FlowSession::reactionTimeoutMs));
}

void TestUserFlows::fileTreeOpensCreatesAndDeletes()
{
    const QDir project(session->projectPath());
    QVERIFY(project.mkpath(QStringLiteral("docs")));
    QVERIFY(writeFile(project.filePath(QStringLiteral("docs/readme.md")), "# docs\n"));
    QVERIFY(writeFile(project.filePath(QStringLiteral("notes.txt")), "notes\n"));
    session->store(QStringLiteral("project/lastPath"), project.path());

    QString error;
    QVERIFY2(session->launch(&error), qPrintable(error));
    QTRY_COMPARE_WITH_TIMEOUT(session->mainWindowTitle(),
                              QStringLiteral("Quelltor – ") + project.path(),
                              FlowSession::reactionTimeoutMs);
    const QRect geometry = session->mainWindowGeometry();
    const Desktop &desktop = session->desktop();

    // Folders come first: "docs", then "notes.txt".
    FLOW_STEP(selectTreeRow(1));
    QPoint notesRow;
    QVERIFY(waitUntil(
        [&] {
            notesRow = selectedTreeRow(desktop.screenshot(), geometry);
            return !notesRow.isNull();
        },
        FlowSession::reactionTimeoutMs));
    QVERIFY(desktop.click(notesRow, 1, 2));

    // With "notes.txt" current, new entries go into the project folder.
    QVERIFY(session->focusMainWindow());
    FLOW_STEP(chooseFromTreeMenu(emptyTreeSpace(geometry), 0));
    FLOW_STEP(answerNameDialog(QStringLiteral("Neue Datei"), QStringLiteral("fresh.cpp")));
    const QFileInfo fresh(project.filePath(QStringLiteral("fresh.cpp")));
    QTRY_VERIFY_WITH_TIMEOUT(fresh.exists(), FlowSession::reactionTimeoutMs);
    QCOMPARE(fresh.size(), 0);

    QVERIFY(session->focusMainWindow());
    FLOW_STEP(chooseFromTreeMenu(emptyTreeSpace(geometry), 1));
    FLOW_STEP(answerNameDialog(QStringLiteral("Neuer Ordner"), QStringLiteral("build")));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(project.filePath(QStringLiteral("build"))).isDir(),
                             FlowSession::reactionTimeoutMs);

    // Now "build", "docs", "fresh.cpp", "notes.txt". Refusing the question
    // keeps "docs"; confirming removes it with its contents.
    const QString docs = project.filePath(QStringLiteral("docs"));
    for (const QString &answer : {QStringLiteral("Return"), QStringLiteral("alt+y")}) {
        FLOW_STEP(selectTreeRow(1));
        QPoint docsRow;
        QVERIFY(waitUntil(
            [&] {
                docsRow = selectedTreeRow(desktop.screenshot(), geometry);
                return !docsRow.isNull();
            },
            FlowSession::reactionTimeoutMs));
        FLOW_STEP(chooseFromTreeMenu(docsRow, 2));
        const QString question = session->waitForWindow(QStringLiteral("^Ordner löschen$"),
                                                        FlowSession::reactionTimeoutMs);
        QVERIFY2(!question.isEmpty(), "no confirmation was asked");
        QVERIFY(desktop.focus(question));
        QVERIFY(desktop.key(answer));
        QVERIFY(waitUntil(
            [&] { return desktop.findWindows(QStringLiteral("^Ordner löschen$")).isEmpty(); },
            FlowSession::reactionTimeoutMs));
        if (answer == QLatin1String("Return"))
            QVERIFY(QFile::exists(project.filePath(QStringLiteral("docs/readme.md"))));
    }
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(docs), FlowSession::reactionTimeoutMs);
    QVERIFY(QFileInfo(project.filePath(QStringLiteral("build"))).isDir());

    // The double-clicked file and the new one were opened in tabs.
    QVERIFY2(session->quit(&error), qPrintable(error));
    QCOMPARE(session->storedValue(QStringLiteral("session/openFiles")).toStringList(),
             QStringList({project.filePath(QStringLiteral("notes.txt")), fresh.filePath()}));
    QCOMPARE(session->storedValue(QStringLiteral("session/activeFile")).toString(),
             fresh.filePath());
}

void TestUserFlows::darkModeSwitchesPaletteAndSurvivesRestart()
{
    const QString path = QDir(session->projectPath()).filePath(QStringLiteral("notes.txt"));
    QVERIFY(writeFile(path, "notes\n"));
    session->store(QStringLiteral("session/openFiles"), QStringList {path});
    session->store(QStringLiteral("session/activeFile"), path);

    QString error;
    QVERIFY2(session->launch(&error), qPrintable(error));
    QVERIFY(waitForWindowColour(lightWindow));
    const QRect geometry = session->mainWindowGeometry();
    QCOMPARE(dominantColour(session->desktop().screenshot(), editorBody(geometry)),
             QColor(Qt::white));

    QVERIFY(session->desktop().key(QStringLiteral("ctrl+shift+d")));
    QVERIFY(waitForWindowColour(darkWindow));
    QCOMPARE(dominantColour(session->desktop().screenshot(), editorBody(geometry)), darkBase);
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

void TestUserFlows::aboutDialogOpensAndClosesWithReturn()
{
    const QString aboutTitle = QStringLiteral("^Über Quelltor$");
    QString error;
    QVERIFY2(session->launch(&error), qPrintable(error));
    QVERIFY(waitForWindowColour(lightWindow));

    // Alt+H opens "Hilfe", whose only item is the About command.
    QVERIFY(session->desktop().key(QStringLiteral("alt+h")));
    QVERIFY(session->desktop().key(QStringLiteral("Return")));
    const QString about = session->waitForWindow(aboutTitle, FlowSession::reactionTimeoutMs);
    QVERIFY2(!about.isEmpty(), "the About dialog did not open");
    QCOMPARE(session->desktop().windowGeometry(about).size(), QSize(440, 310));

    QVERIFY(session->desktop().focus(about));
    QVERIFY(session->desktop().key(QStringLiteral("Return")));
    QVERIFY(waitUntil([&] { return session->desktop().findWindows(aboutTitle).isEmpty(); },
                      FlowSession::reactionTimeoutMs));
    QCOMPARE(session->mainWindowTitle(), QStringLiteral("Quelltor"));
    QVERIFY2(session->quit(&error), qPrintable(error));
}

void TestUserFlows::restartRestoresGeometryAndFileTreeWidth()
{
    QString error;
    QVERIFY2(session->launch(&error), qPrintable(error));
    QVERIFY(waitForWindowColour(lightWindow));
    const QRect placed(60, 40, 1100, 760);
    QVERIFY(session->desktop().placeWindow(session->mainWindow(), placed));
    QTRY_COMPARE_WITH_TIMEOUT(session->mainWindowGeometry(), placed,
                              FlowSession::reactionTimeoutMs);

    // Drag the handle from the default width of 240 pixels to 300.
    QImage shot = session->desktop().screenshot();
    const int initialWidth = fileTreeWidthOnScreen(shot, placed, lightWindow);
    QCOMPARE(initialWidth, 240);
    const QPoint handle(placed.left() + initialWidth + 1, placed.center().y());
    QVERIFY(session->desktop().drag(handle, handle + QPoint(60, 0)));
    QTRY_COMPARE_WITH_TIMEOUT(session->storedValue(QStringLiteral("layout/fileTreeWidth")).toInt(),
                              300, FlowSession::reactionTimeoutMs);
    QVERIFY2(session->quit(&error), qPrintable(error));

    QVERIFY2(session->launch(&error), qPrintable(error));
    QTRY_COMPARE_WITH_TIMEOUT(session->mainWindowGeometry(), placed,
                              FlowSession::reactionTimeoutMs);
    QVERIFY(waitUntil(
        [&] {
            shot = session->desktop().screenshot();
            return fileTreeWidthOnScreen(shot, placed, lightWindow) == 300;
        },
        FlowSession::reactionTimeoutMs));
    QVERIFY2(session->quit(&error), qPrintable(error));
}

void TestUserFlows::indentationKeysFollowSettings_data()
{
    QTest::addColumn<int>("tabSize");
    QTest::addColumn<bool>("useSpaces");
    QTest::addColumn<QByteArray>("original");
    QTest::addColumn<QByteArray>("expected");

    // Below "return 0;" the keys make four lines: Return and "a;", Return, Tab
    // and "b;", Return, Backspace and "c;", Return, Shift+Tab and "d;".
    QTest::newRow("tab size 4, spaces")
        << 4 << true << QByteArray("int main()\n{\n    return 0;\n}\n")
        << QByteArray("int main()\n{\n    return 0;\n    a;\n        b;\n    c;\nd;\n}\n");
    QTest::newRow("tab size 2, spaces")
        << 2 << true << QByteArray("int main()\n{\n  return 0;\n}\n")
        << QByteArray("int main()\n{\n  return 0;\n  a;\n    b;\n  c;\nd;\n}\n");
    QTest::newRow("tab size 2, tabs")
        << 2 << false << QByteArray("int main()\n{\n\treturn 0;\n}\n")
        << QByteArray("int main()\n{\n\treturn 0;\n\ta;\n\t\tb;\n\tc;\nd;\n}\n");
}

void TestUserFlows::indentationKeysFollowSettings()
{
    QFETCH(int, tabSize);
    QFETCH(bool, useSpaces);
    QFETCH(QByteArray, original);
    QFETCH(QByteArray, expected);

    const QString path = QDir(session->projectPath()).filePath(QStringLiteral("main.cpp"));
    QVERIFY(writeFile(path, original));
    session->store(QStringLiteral("editor/tabSize"), tabSize);
    session->store(QStringLiteral("editor/useSpacesForTabs"), useSpaces);

    QString error;
    QVERIFY2(session->launch(&error), qPrintable(error));
    QVERIFY(waitForWindowColour(lightWindow));
    FLOW_STEP(openFileThroughDialog(path));
    FLOW_STEP(focusEditor());
    const Desktop &desktop = session->desktop();
    QVERIFY(desktop.key(QStringLiteral("ctrl+Home Down Down End")));
    const QRect geometry = session->mainWindowGeometry();
    const QImage unmodified = desktop.screenshot();

    QVERIFY(desktop.key(QStringLiteral("Return")));
    QVERIFY(desktop.type(QStringLiteral("a;")));
    // The tab title gains the modified marker.
    QVERIFY(waitUntil(
        [&] {
            return !changedArea(unmodified, desktop.screenshot(), tabBarStrip(geometry)).isNull();
        },
        FlowSession::reactionTimeoutMs));
    QVERIFY(desktop.key(QStringLiteral("Return Tab")));
    QVERIFY(desktop.type(QStringLiteral("b;")));
    QVERIFY(desktop.key(QStringLiteral("Return BackSpace")));
    QVERIFY(desktop.type(QStringLiteral("c;")));
    QVERIFY(desktop.key(QStringLiteral("Return shift+Tab")));
    QVERIFY(desktop.type(QStringLiteral("d;")));
    QCOMPARE(readFile(path), original);

    QVERIFY(desktop.key(QStringLiteral("ctrl+s")));
    QTRY_COMPARE_WITH_TIMEOUT(readFile(path), expected, FlowSession::reactionTimeoutMs);
    // Saved: the title is the bare file name again, as before the first key.
    QVERIFY(waitUntil(
        [&] {
            return changedArea(unmodified, desktop.screenshot(), tabBarStrip(geometry)).isNull();
        },
        FlowSession::reactionTimeoutMs));
    QVERIFY2(session->quit(&error), qPrintable(error));
}

void TestUserFlows::saveAsPhpRecoloursText()
{
    const QDir project(session->projectPath());
    const QString source = project.filePath(QStringLiteral("main.cpp"));
    const QString page = project.filePath(QStringLiteral("page.php"));
    const QByteArray content("int main()\n{\n    return 0;\n}\n");
    QVERIFY(writeFile(source, content));
    session->store(QStringLiteral("session/openFiles"), QStringList {source});
    session->store(QStringLiteral("session/activeFile"), source);

    QString error;
    QVERIFY2(session->launch(&error), qPrintable(error));
    const QRect geometry = session->mainWindowGeometry();
    const Desktop &desktop = session->desktop();
    // "int" and "return" are C++ keywords.
    QVERIFY(waitUntil(
        [&] {
            return colourCount(desktop.screenshot(), editorSide(geometry), cppKeyword, 40) > 20;
        },
        FlowSession::reactionTimeoutMs));

    // "Speichern unter…" has no key of its own here: through the menu.
    QVERIFY(desktop.key(QStringLiteral("alt+d u")));
    const QString dialog = session->waitForWindow(QStringLiteral("^Speichern unter$"),
                                                  FlowSession::reactionTimeoutMs);
    QVERIFY2(!dialog.isEmpty(), "the save dialog did not open");
    QVERIFY(desktop.focus(dialog));
    QVERIFY(desktop.key(QStringLiteral("ctrl+a")));
    QVERIFY(desktop.type(page));
    QVERIFY(desktop.key(QStringLiteral("Return")));
    QTRY_COMPARE_WITH_TIMEOUT(readFile(page), content, FlowSession::reactionTimeoutMs);

    // As PHP the text lies outside any PHP region and is plain HTML text.
    QVERIFY(waitUntil(
        [&] {
            return colourCount(desktop.screenshot(), editorSide(geometry), cppKeyword, 40) == 0;
        },
        FlowSession::reactionTimeoutMs));
    QCOMPARE(readFile(source), content);
    QVERIFY2(session->quit(&error), qPrintable(error));
    QCOMPARE(session->storedValue(QStringLiteral("session/openFiles")).toStringList(),
             QStringList {page});
}

void TestUserFlows::findAndReplaceWorkFromTheKeyboard()
{
    const QString path = QDir(session->projectPath()).filePath(QStringLiteral("words.txt"));
    QVERIFY(writeFile(path, "alpha one\nbeta alpha two\nalpha three\n"));
    session->store(QStringLiteral("session/openFiles"), QStringList {path});
    session->store(QStringLiteral("session/activeFile"), path);

    QString error;
    QVERIFY2(session->launch(&error), qPrintable(error));
    FLOW_STEP(focusEditor());
    const Desktop &desktop = session->desktop();
    QVERIFY(desktop.key(QStringLiteral("ctrl+Home ctrl+f")));
    QVERIFY(desktop.type(QStringLiteral("alpha")));
    // Three times forward to the last "alpha", once back to the middle one.
    QVERIFY(desktop.key(QStringLiteral("F3 F3 F3 shift+F3")));
    // Esc closes the bar and hands the keys back to the text, where the found
    // occurrence is still selected: typing replaces just that one.
    QVERIFY(desktop.key(QStringLiteral("Escape")));
    QVERIFY(desktop.type(QStringLiteral("X")));
    QVERIFY(desktop.key(QStringLiteral("ctrl+s")));
    QTRY_COMPARE_WITH_TIMEOUT(readFile(path), QByteArray("alpha one\nbeta X two\nalpha three\n"),
                              FlowSession::reactionTimeoutMs);

    // The search text is still there; from it the focus goes through ▲, ▼ and
    // ✕ to the replacement field, then past "Ersetzen" to "Alle ersetzen".
    QVERIFY(desktop.key(QStringLiteral("ctrl+f")));
    QVERIFY(desktop.key(QStringLiteral("Tab Tab Tab Tab")));
    QVERIFY(desktop.type(QStringLiteral("omega")));
    QVERIFY(desktop.key(QStringLiteral("Tab Tab space")));
    // The number of replacements is reported in a message box.
    const QString report
        = session->waitForWindow(QStringLiteral("^Alle ersetzen$"), FlowSession::reactionTimeoutMs);
    QVERIFY2(!report.isEmpty(), "replacing all reported nothing");
    QVERIFY(desktop.focus(report));
    QVERIFY(desktop.key(QStringLiteral("Return")));
    QVERIFY(
        waitUntil([&] { return desktop.findWindows(QStringLiteral("^Alle ersetzen$")).isEmpty(); },
                  FlowSession::reactionTimeoutMs));
    QVERIFY(session->focusMainWindow());
    QVERIFY(desktop.key(QStringLiteral("ctrl+s")));
    QTRY_COMPARE_WITH_TIMEOUT(readFile(path), QByteArray("omega one\nbeta X two\nomega three\n"),
                              FlowSession::reactionTimeoutMs);

    // Replacing all is one step to undo.
    QVERIFY(desktop.key(QStringLiteral("ctrl+z ctrl+s")));
    QTRY_COMPARE_WITH_TIMEOUT(readFile(path), QByteArray("alpha one\nbeta X two\nalpha three\n"),
                              FlowSession::reactionTimeoutMs);
    QVERIFY2(session->quit(&error), qPrintable(error));
}

void TestUserFlows::searchInFilesJumpsToTheHit()
{
    const QDir project(session->projectPath());
    const QString source = project.filePath(QStringLiteral("alpha.cpp"));
    QVERIFY(writeFile(source, "int a;\nint needle = 1;\nint b;\nint needle2 = 2;\n"));
    // Not among the default file types, so not searched.
    QVERIFY(writeFile(project.filePath(QStringLiteral("beta.txt")), "needle\n"));
    session->store(QStringLiteral("project/lastPath"), project.path());

    QString error;
    QVERIFY2(session->launch(&error), qPrintable(error));
    QTRY_COMPARE_WITH_TIMEOUT(session->mainWindowTitle(),
                              QStringLiteral("Quelltor – ") + project.path(),
                              FlowSession::reactionTimeoutMs);
    const QRect geometry = session->mainWindowGeometry();
    const Desktop &desktop = session->desktop();
    QVERIFY(desktop.key(QStringLiteral("ctrl+shift+f")));
    QVERIFY(desktop.type(QStringLiteral("needle")));
    QVERIFY(desktop.key(QStringLiteral("Return")));

    // The results list the file, then its two lines; the first line item is
    // the first row in the alternate colour. No editor is open, so no
    // current-line tint can be mistaken for it.
    QPoint firstHit;
    QVERIFY(waitUntil(
        [&] {
            firstHit
                = firstBandOf(desktop.screenshot(), editorSide(geometry), lightAlternateRow, 300);
            return !firstHit.isNull();
        },
        FlowSession::reactionTimeoutMs));
    QVERIFY(desktop.click(firstHit));
    // Down to the hit in line 4 and activate it: the file opens there.
    QVERIFY(desktop.key(QStringLiteral("Down Return")));
    QVERIFY(desktop.type(QStringLiteral("@")));
    QVERIFY(desktop.key(QStringLiteral("ctrl+s")));
    QTRY_COMPARE_WITH_TIMEOUT(readFile(source),
                              QByteArray("int a;\nint needle = 1;\nint b;\n@int needle2 = 2;\n"),
                              FlowSession::reactionTimeoutMs);
    QVERIFY2(session->quit(&error), qPrintable(error));
    QCOMPARE(session->storedValue(QStringLiteral("session/openFiles")).toStringList(),
             QStringList {source});
}

void TestUserFlows::restartRestoresProjectAndTabs()
{
    const QDir project(session->projectPath());
    const QStringList files = {project.filePath(QStringLiteral("first.txt")),
                               project.filePath(QStringLiteral("second.cpp")),
                               project.filePath(QStringLiteral("third.txt"))};
    QVERIFY(writeFile(files[0], "first\n"));
    QVERIFY(writeFile(files[1], "int second;\n"));
    QVERIFY(writeFile(files[2], "third\n"));

    QString error;
    QVERIFY2(session->launch(&error), qPrintable(error));
    FLOW_STEP(openProjectThroughDialog(project.path()));
    for (const QString &file : files)
        FLOW_STEP(openFileThroughDialog(file));
    // Opening an open file again only brings its tab to the front.
    FLOW_STEP(openFileThroughDialog(files[1]));
    QVERIFY2(session->quit(&error), qPrintable(error));
    QCOMPARE(session->storedValue(QStringLiteral("session/openFiles")).toStringList(), files);
    QCOMPARE(session->storedValue(QStringLiteral("session/activeFile")).toString(), files[1]);

    // A restart and a quit without touching anything keep the same session,
    // so the start-up restored all three tabs in order with the second in front.
    QVERIFY2(session->launch(&error), qPrintable(error));
    QTRY_COMPARE_WITH_TIMEOUT(session->mainWindowTitle(),
                              QStringLiteral("Quelltor – ") + project.path(),
                              FlowSession::reactionTimeoutMs);
    QVERIFY2(session->quit(&error), qPrintable(error));
    QCOMPARE(session->storedValue(QStringLiteral("session/openFiles")).toStringList(), files);
    QCOMPARE(session->storedValue(QStringLiteral("session/activeFile")).toString(), files[1]);

    // A file deleted in between is left out; the keys go to the front tab.
    QVERIFY(QFile::remove(files[2]));
    QVERIFY2(session->launch(&error), qPrintable(error));
    QTRY_COMPARE_WITH_TIMEOUT(session->mainWindowTitle(),
                              QStringLiteral("Quelltor – ") + project.path(),
                              FlowSession::reactionTimeoutMs);
    FLOW_STEP(focusEditor());
    QVERIFY(session->desktop().key(QStringLiteral("ctrl+End")));
    QVERIFY(session->desktop().type(QStringLiteral("Z")));
    QVERIFY(session->desktop().key(QStringLiteral("ctrl+s")));
    QTRY_COMPARE_WITH_TIMEOUT(readFile(files[1]), QByteArray("int second;\nZ"),
                              FlowSession::reactionTimeoutMs);
    QCOMPARE(readFile(files[0]), QByteArray("first\n"));
    QVERIFY2(session->quit(&error), qPrintable(error));
    QCOMPARE(session->storedValue(QStringLiteral("session/openFiles")).toStringList(),
             files.mid(0, 2));
    QCOMPARE(session->storedValue(QStringLiteral("session/activeFile")).toString(), files[1]);
    QVERIFY(!QFile::exists(files[2]));
}

void TestUserFlows::heldKeyKeepsLargeFileResponsive()
{
    // Loading and colouring this many lines takes long in the sanitizer build.
    constexpr int largeFileTimeoutMs = 240000;
    const QString path = QDir(session->projectPath()).filePath(QStringLiteral("large.cpp"));
    QByteArray original;
    for (int line = 1; line <= 100000; ++line)
        original += "    int value" + QByteArray::number(line) + " = " + QByteArray::number(line)
            + "; // line " + QByteArray::number(line) + '\n';
    QVERIFY(writeFile(path, original));
    session->store(QStringLiteral("session/openFiles"), QStringList {path});
    session->store(QStringLiteral("session/activeFile"), path);

    QString error;
    QVERIFY2(session->launch(&error), qPrintable(error));
    const QRect geometry = session->mainWindowGeometry();
    QVERIFY(waitUntil(
        [&] { return colourCount(session->desktop().screenshot(), geometry, cppKeyword, 40) > 20; },
        largeFileTimeoutMs));

    FLOW_STEP(focusEditor());
    const Desktop &desktop = session->desktop();
    QVERIFY(desktop.key(QStringLiteral("ctrl+End")));
    // A held key: the server repeats it for as long as it is down, so this
    // wait is the length of the press, not a wait for the program.
    QVERIFY(desktop.keyDown(QStringLiteral("x")));
    QTest::qWait(3000);
    QVERIFY(desktop.keyUp(QStringLiteral("x")));
    QVERIFY(desktop.key(QStringLiteral("ctrl+s")));
    // The repeats all arrived: the new last line is a run of several x.
    QByteArray saved;
    QVERIFY(waitUntil(
        [&] {
            saved = readFile(path);
            const QByteArray added = saved.mid(original.size());
            return saved.startsWith(original) && added.size() >= 2
                && added.count('x') == added.size();
        },
        largeFileTimeoutMs));

    // Still answering: the theme command repaints the window promptly.
    QVERIFY(desktop.key(QStringLiteral("ctrl+shift+d")));
    QVERIFY(waitUntil(
        [&] { return dominantColour(desktop.screenshot(), statusBarBand(geometry)) == darkWindow; },
        largeFileTimeoutMs));
    QVERIFY2(session->quit(&error), qPrintable(error));
}

void TestUserFlows::findFieldKeepsLargeFileResponsive()
{
    constexpr int largeFileTimeoutMs = 240000;
    const QString path = QDir(session->projectPath()).filePath(QStringLiteral("large.cpp"));
    QByteArray original;
    for (int line = 1; line <= 100000; ++line)
        original += "    int value" + QByteArray::number(line) + " = " + QByteArray::number(line)
            + "; // line " + QByteArray::number(line) + '\n';
    QVERIFY(writeFile(path, original));
    session->store(QStringLiteral("session/openFiles"), QStringList {path});
    session->store(QStringLiteral("session/activeFile"), path);

    QString error;
    QVERIFY2(session->launch(&error), qPrintable(error));
    const QRect geometry = session->mainWindowGeometry();
    const Desktop &desktop = session->desktop();
    QVERIFY(
        waitUntil([&] { return colourCount(desktop.screenshot(), geometry, cppKeyword, 40) > 20; },
                  largeFileTimeoutMs));

    // Every key in the find field scans the whole file, twice.
    QVERIFY(desktop.key(QStringLiteral("ctrl+f")));
    QVERIFY(desktop.type(QStringLiteral("value99999")));
    // Return finds the one line that holds it; Esc hands the keys to the text,
    // where typing replaces the found word.
    QVERIFY(desktop.key(QStringLiteral("Return Escape")));
    QVERIFY(desktop.type(QStringLiteral("found")));
    QVERIFY(desktop.key(QStringLiteral("ctrl+s")));
    QByteArray expected = original;
    expected.replace("int value99999 =", "int found =");
    QVERIFY(waitUntil([&] { return readFile(path) == expected; }, largeFileTimeoutMs));

    // Still answering: the theme command repaints the window promptly.
    QVERIFY(desktop.key(QStringLiteral("ctrl+shift+d")));
    QVERIFY(waitUntil(
        [&] { return dominantColour(desktop.screenshot(), statusBarBand(geometry)) == darkWindow; },
        largeFileTimeoutMs));
    QVERIFY2(session->quit(&error), qPrintable(error));
}

void TestUserFlows::readmeScreenshots()
{
    const QString target = qEnvironmentVariable("QUELLTOR_SCREENSHOT_DIR");
    if (target.isEmpty())
        QSKIP("writes the README screenshots only when QUELLTOR_SCREENSHOT_DIR is set");
    QVERIFY(QDir().mkpath(target));

    QDir project(session->projectPath());
    QVERIFY(project.mkpath(QStringLiteral("web")));
    QVERIFY(project.mkpath(QStringLiteral("tests")));
    const QString source = project.filePath(QStringLiteral("wordcount.cpp"));
    QVERIFY(writeFile(source, R"(#include <iostream>
#include <string>
#include <vector>

// Counts the words of every line read from standard input.
struct LineStats
{
    std::size_t number = 0;
    std::size_t words = 0;
};

static std::size_t countWords(const std::string &line)
{
    std::size_t words = 0;
    bool inWord = false;
    for (char c : line) {
        const bool blank = c == ' ' || c == '\t';
        if (!blank && !inWord)
            ++words;
        inWord = !blank;
    }
    return words;
}

int main()
{
    std::vector<LineStats> stats;
    std::string line;
    while (std::getline(std::cin, line))
        stats.push_back({stats.size() + 1, countWords(line)});
    for (const LineStats &s : stats)
        std::cout << "line " << s.number << ": " << s.words << '\n';
    return 0;
}
)"));
    const QString page = project.filePath(QStringLiteral("web/index.php"));
    QVERIFY(writeFile(page,
                      "<!DOCTYPE html>\n<html>\n<body>\n<?php echo \"Hallo\"; ?>\n"
                      "</body>\n</html>\n"));
    QVERIFY(
        writeFile(project.filePath(QStringLiteral("web/style.css")), "body { color: #333333; }\n"));
    QVERIFY(writeFile(project.filePath(QStringLiteral("CMakeLists.txt")),
                      "add_executable(wordcount wordcount.cpp)\n"));
    QVERIFY(writeFile(project.filePath(QStringLiteral("README.md")), "# wordcount\n"));
    session->store(QStringLiteral("project/lastPath"), project.path());
    session->store(QStringLiteral("session/openFiles"), QStringList {page, source});
    session->store(QStringLiteral("session/activeFile"), source);

    QString error;
    QVERIFY2(session->launch(&error), qPrintable(error));
    const QRect placed(40, 40, 1100, 700);
    QVERIFY(session->desktop().placeWindow(session->mainWindow(), placed));
    QTRY_COMPARE_WITH_TIMEOUT(session->mainWindowGeometry(), placed,
                              FlowSession::reactionTimeoutMs);
    // The status message of the reopened project disappears after four seconds;
    // the pictures show the window at rest.
    QImage shot;
    QVERIFY(waitUntil(
        [&] {
            shot = session->desktop().screenshot();
            return colourCount(shot, placed, cppKeyword, 40) > 50
                && inkCount(shot, statusBarBand(placed), lightWindow) == 0;
        },
        FlowSession::reactionTimeoutMs));
    QVERIFY(shot.copy(placed).save(QDir(target).filePath(QStringLiteral("light.png"))));

    // The current line keeps its tint until the caret moves, so the dark
    // picture is taken after a restart in the dark theme.
    QVERIFY(session->desktop().key(QStringLiteral("ctrl+shift+d")));
    QVERIFY(waitForWindowColour(darkWindow));
    QVERIFY2(session->quit(&error), qPrintable(error));
    QVERIFY2(session->launch(&error), qPrintable(error));
    QCOMPARE(session->mainWindowGeometry(), placed);
    QVERIFY(waitUntil(
        [&] {
            shot = session->desktop().screenshot();
            return colourCount(shot, placed, cppKeyword, 40) > 50
                && inkCount(shot, statusBarBand(placed), darkWindow) == 0;
        },
        FlowSession::reactionTimeoutMs));
    QVERIFY(shot.copy(placed).save(QDir(target).filePath(QStringLiteral("dark.png"))));
    QVERIFY2(session->quit(&error), qPrintable(error));
}

QUELLTOR_TEST_MAIN(TestUserFlows)
#include "tst_userflows.moc"
