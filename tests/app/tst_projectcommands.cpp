#include "app/mainwindow.h"
#include "filetree/filetreepanel.h"
#include "search/filesearchpanel.h"

#include "appfixture.h"
#include "testsupport.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTreeWidget>

class TestProjectCommands : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void openingAFolderRetitlesAndStoresIt();
    void cancellingTheFolderDialogChangesNothing();
    void choosingTheOpenFolderAgainOnlyStoresIt();
    void closingRestoresTheTitleAndKeepsTheLastPath();
    void closingWithoutProjectShowsNothing();
    void lastProjectIsReopenedAtStartUpEvenWhenMissing();
    void searchInFilesFollowsTheProject();

private:
    static ModalAnswerer::Answer chooseFolder(const QString &folder);
    static QString treeHeader(MainWindow &window);
    QTemporaryDir project;
};

ModalAnswerer::Answer TestProjectCommands::chooseFolder(const QString &folder)
{
    return [folder](QWidget *widget) {
        auto *dialog = qobject_cast<QFileDialog *>(widget);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Projektverzeichnis öffnen"));
        dialog->selectFile(folder);
        static_cast<QDialog *>(dialog)->accept();
    };
}

QString TestProjectCommands::treeHeader(MainWindow &window)
{
    return window.findChild<FileTreePanel *>()->findChild<QLabel *>()->text();
}

void TestProjectCommands::init()
{
    QFile::remove(AppFixture::iniPath());
}

void TestProjectCommands::openingAFolderRetitlesAndStoresIt()
{
    MainWindow window;
    window.show();
    ModalAnswerer answerer(chooseFolder(project.path()));
    AppFixture::trigger(window, QStringLiteral("&Projekt öffnen…"));
    QCOMPARE(answerer.answered, 1);
    QCOMPARE(window.windowTitle(), QStringLiteral("Quelltor – ") + project.path());
    QCOMPARE(treeHeader(window), QDir(project.path()).dirName());
    QCOMPARE(window.statusBar()->currentMessage(),
             QStringLiteral("Projekt geöffnet: ") + project.path());
    QCOMPARE(
        QSettings(AppFixture::iniPath(), QSettings::IniFormat).value("project/lastPath").toString(),
        project.path());
}

void TestProjectCommands::cancellingTheFolderDialogChangesNothing()
{
    MainWindow window;
    window.show();
    ModalAnswerer answerer;
    AppFixture::trigger(window, QStringLiteral("&Projekt öffnen…"));
    QCOMPARE(answerer.answered, 1);
    QCOMPARE(window.windowTitle(), QStringLiteral("Quelltor"));
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Bereit"));
    QVERIFY(QSettings(AppFixture::iniPath(), QSettings::IniFormat).allKeys().isEmpty());
}

void TestProjectCommands::choosingTheOpenFolderAgainOnlyStoresIt()
{
    MainWindow window;
    window.show();
    {
        ModalAnswerer answerer(chooseFolder(project.path()));
        AppFixture::trigger(window, QStringLiteral("&Projekt öffnen…"));
    }
    QFile::remove(AppFixture::iniPath());
    window.statusBar()->showMessage(QStringLiteral("marker"));
    ModalAnswerer answerer(chooseFolder(project.path()));
    AppFixture::trigger(window, QStringLiteral("&Projekt öffnen…"));
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("marker"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Quelltor – ") + project.path());
    QCOMPARE(
        QSettings(AppFixture::iniPath(), QSettings::IniFormat).value("project/lastPath").toString(),
        project.path());
}

void TestProjectCommands::closingRestoresTheTitleAndKeepsTheLastPath()
{
    MainWindow window;
    window.show();
    {
        ModalAnswerer answerer(chooseFolder(project.path()));
        AppFixture::trigger(window, QStringLiteral("&Projekt öffnen…"));
    }
    AppFixture::trigger(window, QStringLiteral("Projekt &schließen"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Quelltor"));
    QCOMPARE(treeHeader(window), QStringLiteral("Kein Projekt geöffnet"));
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Projekt geschlossen"));
    QCOMPARE(
        QSettings(AppFixture::iniPath(), QSettings::IniFormat).value("project/lastPath").toString(),
        project.path());
}

void TestProjectCommands::closingWithoutProjectShowsNothing()
{
    MainWindow window;
    window.show();
    AppFixture::trigger(window, QStringLiteral("Projekt &schließen"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Quelltor"));
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Bereit"));
}

void TestProjectCommands::lastProjectIsReopenedAtStartUpEvenWhenMissing()
{
    const QString missing = project.path() + QStringLiteral("/gone");
    {
        QSettings seed(AppFixture::iniPath(), QSettings::IniFormat);
        seed.setValue(QStringLiteral("project/lastPath"), missing);
    }
    ModalAnswerer answerer;
    MainWindow window;
    window.show();
    QCOMPARE(window.windowTitle(), QStringLiteral("Quelltor – ") + missing);
    QCOMPARE(treeHeader(window), QStringLiteral("gone"));
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Projekt geöffnet: ") + missing);
    QCOMPARE(answerer.answered, 0);
}

void TestProjectCommands::searchInFilesFollowsTheProject()
{
    const QString path
        = AppFixture::writeFile(project.path(), QStringLiteral("hit.c"), "a\nb needle\nc\n");
    MainWindow window;
    window.show();
    {
        ModalAnswerer answerer(chooseFolder(project.path()));
        AppFixture::trigger(window, QStringLiteral("&Projekt öffnen…"));
    }
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    AppFixture::trigger(window, QStringLiteral("In &Dateien suchen…"));
    auto *panel = window.findChild<FileSearchPanel *>();
    QVERIFY(panel->isVisible());
    auto *term = panel->findChild<QLineEdit *>();
    auto *results = panel->findChild<QTreeWidget *>();
    QVERIFY(term->hasFocus());
    term->setText(QStringLiteral("needle"));
    QTest::keyClick(term, Qt::Key_Return);
    QTRY_COMPARE(results->topLevelItemCount(), 1);
    QTreeWidgetItem *hit = results->topLevelItem(0)->child(0);
    QVERIFY(hit);

    // A hit opens its file with the caret at the start of the line.
    emit results->itemActivated(hit, 0);
    QCOMPARE(AppFixture::tabs(window)->tabToolTip(0), path);
    QPlainTextEdit *editor = AppFixture::currentEditor(window);
    QCOMPARE(editor->textCursor().blockNumber(), 1);
    QCOMPARE(editor->textCursor().positionInBlock(), 0);

    AppFixture::trigger(window, QStringLiteral("Projekt &schließen"));
    QTest::keyClick(term, Qt::Key_Return);
    const auto labels = panel->findChildren<QLabel *>();
    bool reported = false;
    for (QLabel *label : labels)
        reported = reported || label->text() == QStringLiteral("Kein Projektverzeichnis geöffnet.");
    QVERIFY(reported);
    QCOMPARE(results->topLevelItemCount(), 1);
}

QUELLTOR_TEST_MAIN(TestProjectCommands)
#include "tst_projectcommands.moc"
