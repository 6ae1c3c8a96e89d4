/*
 * Checks ProjectManager as the holder of one project path that reports changes through
 * projectOpened and projectClosed. Paths are treated as plain text here, and no folder is created
 * for them. Each test has its own manager; where a project must already be open, the spy is
 * attached after that call, so its count covers just the later ones.
 */
#include "core/projectmanager.h"

#include "testsupport.h"

#include <QSignalSpy>

class TestProjectManager : public QObject
{
    Q_OBJECT

private slots:
    void openingEmitsWithTheStoredPath();
    void reopeningTheSameFolderEmitsNothing();
    void trailingSeparatorCountsAsAnotherProject();
    void openingASecondFolderReplacesWithoutClosing();
    void closingWithoutProjectEmitsNothing();
    void receiversSeeTheNewState();
};

void TestProjectManager::openingEmitsWithTheStoredPath()
{
    ProjectManager manager;
    QSignalSpy opened(&manager, &ProjectManager::projectOpened);
    manager.openProject(QStringLiteral("/missing/folder"));
    QCOMPARE(opened.count(), 1);
    QCOMPARE(opened.at(0).at(0).toString(), QStringLiteral("/missing/folder"));
    QCOMPARE(manager.projectPath(), QStringLiteral("/missing/folder"));
}

void TestProjectManager::reopeningTheSameFolderEmitsNothing()
{
    ProjectManager manager;
    manager.openProject(QStringLiteral("/p"));
    QSignalSpy opened(&manager, &ProjectManager::projectOpened);
    manager.openProject(QStringLiteral("/p"));
    QCOMPARE(opened.count(), 0);
}

void TestProjectManager::trailingSeparatorCountsAsAnotherProject()
{
    ProjectManager manager;
    manager.openProject(QStringLiteral("/p"));
    QSignalSpy opened(&manager, &ProjectManager::projectOpened);
    // Both spellings name the same folder, but the text differs, so this counts as a new project
    // and the slash is kept in the stored path.
    manager.openProject(QStringLiteral("/p/"));
    QCOMPARE(opened.count(), 1);
    QCOMPARE(manager.projectPath(), QStringLiteral("/p/"));
}

void TestProjectManager::openingASecondFolderReplacesWithoutClosing()
{
    ProjectManager manager;
    manager.openProject(QStringLiteral("/first"));
    QSignalSpy opened(&manager, &ProjectManager::projectOpened);
    QSignalSpy closed(&manager, &ProjectManager::projectClosed);
    manager.openProject(QStringLiteral("/second"));
    QCOMPARE(opened.count(), 1);
    // Receivers can't rely on projectClosed between two projects; projectOpened alone has to make
    // them drop the old one.
    QCOMPARE(closed.count(), 0);
}

void TestProjectManager::closingWithoutProjectEmitsNothing()
{
    ProjectManager manager;
    QSignalSpy closed(&manager, &ProjectManager::projectClosed);
    manager.closeProject();
    QCOMPARE(closed.count(), 0);
    manager.openProject(QStringLiteral("/p"));
    manager.closeProject();
    manager.closeProject();
    // Of the three closeProject() calls only the second finds an open project, hence one signal.
    QCOMPARE(closed.count(), 1);
    QCOMPARE(manager.projectPath(), QString());
}

void TestProjectManager::receiversSeeTheNewState()
{
    ProjectManager manager;
    // The start value differs from both expected results, so a slot that never ran fails the test,
    // even where an empty path is expected.
    QString seenOnOpen = QStringLiteral("unset");
    QString seenOnClose = QStringLiteral("unset");
    // The slots run directly inside the emission, so they read the path as it is at that moment:
    // it must be updated before the signal goes out.
    connect(&manager, &ProjectManager::projectOpened, this,
            [&] { seenOnOpen = manager.projectPath(); });
    connect(&manager, &ProjectManager::projectClosed, this,
            [&] { seenOnClose = manager.projectPath(); });
    manager.openProject(QStringLiteral("/p"));
    manager.closeProject();
    QCOMPARE(seenOnOpen, QStringLiteral("/p"));
    QCOMPARE(seenOnClose, QString());
}

QUELLTOR_TEST_MAIN(TestProjectManager)
#include "tst_projectmanager.moc"
