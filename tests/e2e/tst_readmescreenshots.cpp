/*
 * Copies a sample project into the session's project folder, launches the program on it and saves
 * one picture of its window in each theme, light.png and dark.png. The project path, tabs and
 * front file are stored before the launch, because the program restores them as it starts. The
 * dark picture comes from a second launch, which relies on the geometry, tabs and theme kept from
 * the first.
 */
#include "flowtest.h"
#include "testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

class TestReadmeScreenshots : public FlowTest
{
    Q_OBJECT

private slots:
    void readmeScreenshots();
};

void TestReadmeScreenshots::readmeScreenshots()
{
    const QString target = qEnvironmentVariable("QUELLTOR_SCREENSHOT_DIR");
    if (target.isEmpty())
        QSKIP("writes the README screenshots only when QUELLTOR_SCREENSHOT_DIR is set");
    QVERIFY(QDir().mkpath(target));

    // The sample project is copied, so the program works on files of its own.
    const QString sample = QFINDTESTDATA("readme-project");
    QVERIFY(!sample.isEmpty());
    const QDir project(session->projectPath());
    QDirIterator entries(sample, QDir::Files, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString from = entries.next();
        const QString to = project.filePath(QDir(sample).relativeFilePath(from));
        // QFile::copy creates no folders, so the parent comes first: "web/index.php" in the sample
        // needs "web" in the project before its copy can succeed.
        QVERIFY(QDir().mkpath(QFileInfo(to).absolutePath()));
        QVERIFY(QFile::copy(from, to));
    }
    const QString source = project.filePath(QStringLiteral("wordcount.cpp"));
    const QString page = project.filePath(QStringLiteral("web/index.php"));
    session->store(QStringLiteral("project/lastPath"), project.path());
    // The C++ file is in front because the waits below count pixels in its keyword colour.
    session->storeSession(QStringList {page, source}, source);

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
            // The picture lives outside the lambda, so the one saved is the very one that passed
            // both conditions.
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
    // The crop below reuses the same rectangle, so the window must have come back exactly there.
    QCOMPARE(session->mainWindowGeometry(), placed);
    QVERIFY(waitUntil(
        [&] {
            shot = session->desktop().screenshot();
            // The empty status bar is now judged against the dark background.
            return colourCount(shot, placed, cppKeyword, 40) > 50
                && inkCount(shot, statusBarBand(placed), darkWindow) == 0;
        },
        FlowSession::reactionTimeoutMs));
    QVERIFY(shot.copy(placed).save(QDir(target).filePath(QStringLiteral("dark.png"))));
    QVERIFY2(session->quit(&error), qPrintable(error));
}

QUELLTOR_TEST_MAIN(TestReadmeScreenshots)
#include "tst_readmescreenshots.moc"
