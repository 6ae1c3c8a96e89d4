#include "flowsession.h"
#include "testsupport.h"

#include <QFile>

namespace {

const QColor lightWindow(QStringLiteral("#f3f3f3"));
const QColor darkWindow(QStringLiteral("#1e1e1e"));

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

} // namespace

class TestUserFlows : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void quitStoresWindowAndSessionOnly();
    void firstStartShowsLightEmptyWindow();
    void projectOpensThroughFolderDialog();
    void darkModeSwitchesPaletteAndSurvivesRestart();
    void aboutDialogOpensAndClosesWithReturn();
    void restartRestoresGeometryAndFileTreeWidth();

private:
    bool windowPainted() const;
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
    openProjectThroughDialog(session->projectPath());
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(session->storedValue(QStringLiteral("project/lastPath")).toString(),
             session->projectPath());
    QVERIFY2(session->quit(&error), qPrintable(error));

    // The project comes back at the next start.
    QVERIFY2(session->launch(&error), qPrintable(error));
    QTRY_COMPARE_WITH_TIMEOUT(session->mainWindowTitle(),
                              QStringLiteral("Quelltor – ") + session->projectPath(),
                              FlowSession::reactionTimeoutMs);
    QVERIFY2(session->quit(&error), qPrintable(error));
}

void TestUserFlows::darkModeSwitchesPaletteAndSurvivesRestart()
{
    QString error;
    QVERIFY2(session->launch(&error), qPrintable(error));
    QVERIFY(waitForWindowColour(lightWindow));

    QVERIFY(session->desktop().key(QStringLiteral("ctrl+shift+d")));
    QVERIFY(waitForWindowColour(darkWindow));
    QTRY_COMPARE_WITH_TIMEOUT(session->storedValue(QStringLiteral("appearance/darkMode")).toBool(),
                              true, FlowSession::reactionTimeoutMs);
    QVERIFY2(session->quit(&error), qPrintable(error));
    QCOMPARE(session->storedValue(QStringLiteral("appearance/darkMode")).toBool(), true);

    QVERIFY2(session->launch(&error), qPrintable(error));
    QVERIFY(waitForWindowColour(darkWindow));
    // Toggling back gives the light palette and stores the choice at once.
    QVERIFY(session->desktop().key(QStringLiteral("ctrl+shift+d")));
    QVERIFY(waitForWindowColour(lightWindow));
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

QUELLTOR_TEST_MAIN(TestUserFlows)
#include "tst_userflows.moc"
