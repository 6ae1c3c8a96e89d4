#include "flowtest.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>

class TestProjectFlows : public FlowTest
{
    Q_OBJECT

private slots:
    void projectOpensThroughFolderDialog();
    void fileTreeOpensCreatesAndDeletes();
    void restartRestoresGeometryAndFileTreeWidth();
    void restartRestoresProjectAndTabs();
};

void TestProjectFlows::projectOpensThroughFolderDialog()
{
    QVERIFY(writeFile(QDir(session->projectPath()).filePath(QStringLiteral("notes.txt")), "n\n"));
    QString error;
    QVERIFY2(session->launch(&error), qPrintable(error));
    QVERIFY(waitForWindowColour(lightWindow));
    const QRect geometry = session->mainWindowGeometry();
    // Below its header the tree shows nothing while no project is open.
    const QRect treeRows(geometry.left() + 4, geometry.top() + 45, 200, 100);
    QCOMPARE(inkCount(session->desktop().screenshot(), treeRows, QColor(Qt::white)), 0);
    FLOW_STEP(openProjectThroughDialog(session->projectPath()));
    QVERIFY(waitUntil(
        [&] { return inkCount(session->desktop().screenshot(), treeRows, QColor(Qt::white)) > 20; },
        FlowSession::reactionTimeoutMs));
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

void TestProjectFlows::fileTreeOpensCreatesAndDeletes()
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
    QPoint notesRow;
    FLOW_STEP(selectTreeRow(1, &notesRow));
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
    FLOW_STEP(answerNameDialog(QStringLiteral("Neuer Ordner"), QStringLiteral("src")));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(project.filePath(QStringLiteral("src"))).isDir(),
                             FlowSession::reactionTimeoutMs);

    // "docs" stays the first row, whenever the tree shows the new entries.
    // Refusing the question keeps it; confirming removes it with its contents. The mnemonic
    // of "&Ja" comes from Qt's German catalogue, which the program loads at start-up.
    const QString docs = project.filePath(QStringLiteral("docs"));
    for (const QString &answer : {QStringLiteral("Return"), QStringLiteral("alt+j")}) {
        QPoint docsRow;
        FLOW_STEP(selectTreeRow(0, &docsRow));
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
    QVERIFY(QFileInfo(project.filePath(QStringLiteral("src"))).isDir());

    // The double-clicked file and the new one were opened in tabs.
    QVERIFY2(session->quit(&error), qPrintable(error));
    QCOMPARE(session->storedValue(QStringLiteral("session/openFiles")).toStringList(),
             QStringList({project.filePath(QStringLiteral("notes.txt")), fresh.filePath()}));
    QCOMPARE(session->storedValue(QStringLiteral("session/activeFile")).toString(),
             fresh.filePath());
}

void TestProjectFlows::restartRestoresGeometryAndFileTreeWidth()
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
    int width = fileTreeWidthOnScreen(shot, placed, lightWindow);
    QCOMPARE(width, 240);
    // On a loaded machine the program may see the release before the last motion, so the
    // handle stops short; like a user, the flow drags the rest of the way from where it stopped.
    constexpr int attempts = 3;
    for (int attempt = 0; attempt < attempts && width != 300; ++attempt) {
        const QPoint handle(placed.left() + width + 1, placed.center().y());
        QVERIFY(session->desktop().drag(handle, handle + QPoint(300 - width, 0)));
        waitUntil(
            [&] {
                return session->storedValue(QStringLiteral("layout/fileTreeWidth")).toInt() == 300;
            },
            FlowSession::reactionTimeoutMs / attempts);
        width = fileTreeWidthOnScreen(session->desktop().screenshot(), placed, lightWindow);
    }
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

void TestProjectFlows::restartRestoresProjectAndTabs()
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

QUELLTOR_TEST_MAIN(TestProjectFlows)
#include "tst_projectflows.moc"
