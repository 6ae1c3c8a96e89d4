#include "app/mainwindow.h"
#include "editor/editorpanel.h"

#include "testsupport.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>

// The document commands of the menus, from the dialog to the status bar.
class TestDocumentCommands : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void openFileStartsInTheLastProjectAndOpensTheChoice();
    void cancellingOpenChangesNothing();
    void saveWritesAndReportsThePath();
    void saveAllReportsEvenWithNothingToSave();
    void undoAndRedoReachTheCurrentEditor();
    void commandsWithoutDocumentDoNothing();

private:
    static void trigger(MainWindow &window, const QString &text);
    static QPlainTextEdit *currentEditor(MainWindow &window);
    static QTabWidget *tabs(MainWindow &window);
    QString makeFile(const QString &name, const QByteArray &contents);
    static QByteArray contentsOf(const QString &path);
    QTemporaryDir folder;
};

void TestDocumentCommands::trigger(MainWindow &window, const QString &text)
{
    const auto menus = window.menuBar()->actions();
    for (QAction *menuAction : menus) {
        const auto items = menuAction->menu()->actions();
        for (QAction *item : items) {
            if (item->text() == text) {
                item->trigger();
                return;
            }
        }
    }
    QFAIL(qPrintable(QStringLiteral("no command %1").arg(text)));
}

QTabWidget *TestDocumentCommands::tabs(MainWindow &window)
{
    return window.findChild<EditorPanel *>()->findChild<QTabWidget *>();
}

QPlainTextEdit *TestDocumentCommands::currentEditor(MainWindow &window)
{
    QWidget *page = tabs(window)->currentWidget();
    return page ? page->findChild<QPlainTextEdit *>() : nullptr;
}

QString TestDocumentCommands::makeFile(const QString &name, const QByteArray &contents)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(contents);
    return path;
}

QByteArray TestDocumentCommands::contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void TestDocumentCommands::init()
{
    QFile::remove(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                  + QStringLiteral("/Quelltor/Quelltor.ini"));
}

void TestDocumentCommands::openFileStartsInTheLastProjectAndOpensTheChoice()
{
    const QString path = makeFile(QStringLiteral("main.cpp"), "int main() {}\n");
    {
        QSettings seed(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quelltor"),
                       QStringLiteral("Quelltor"));
        seed.setValue(QStringLiteral("project/lastPath"), folder.path());
    }
    MainWindow window;
    window.show();
    QString startFolder;
    ModalAnswerer answerer([&](QWidget *widget) {
        auto *dialog = qobject_cast<QFileDialog *>(widget);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Datei öffnen"));
        startFolder = dialog->directory().absolutePath();
        dialog->selectFile(path);
        static_cast<QDialog *>(dialog)->accept();
    });
    trigger(window, QStringLiteral("Datei &öffnen…"));
    QCOMPARE(answerer.answered, 1);
    QCOMPARE(startFolder, folder.path());
    QCOMPARE(tabs(window)->count(), 1);
    QCOMPARE(tabs(window)->tabToolTip(0), path);
    QCOMPARE(currentEditor(window)->toPlainText(), QStringLiteral("int main() {}\n"));
}

void TestDocumentCommands::cancellingOpenChangesNothing()
{
    MainWindow window;
    window.show();
    ModalAnswerer answerer;
    trigger(window, QStringLiteral("Datei &öffnen…"));
    QCOMPARE(answerer.answered, 1);
    QCOMPARE(tabs(window)->count(), 0);
}

void TestDocumentCommands::saveWritesAndReportsThePath()
{
    const QString path = makeFile(QStringLiteral("a.c"), "old\n");
    MainWindow window;
    window.show();
    window.findChild<EditorPanel *>()->openFile(path);
    currentEditor(window)->moveCursor(QTextCursor::End);
    currentEditor(window)->insertPlainText(QStringLiteral("new\n"));
    QCOMPARE(tabs(window)->tabText(0), QStringLiteral("● a.c"));
    trigger(window, QStringLiteral("&Speichern"));
    QCOMPARE(contentsOf(path), QByteArray("old\nnew\n"));
    QCOMPARE(tabs(window)->tabText(0), QStringLiteral("a.c"));
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Gespeichert: ") + path);
}

void TestDocumentCommands::saveAllReportsEvenWithNothingToSave()
{
    const QString first = makeFile(QStringLiteral("first.c"), "1\n");
    const QString second = makeFile(QStringLiteral("second.c"), "2\n");
    MainWindow window;
    window.show();
    trigger(window, QStringLiteral("&Alles speichern"));
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Alle Dateien gespeichert"));

    auto *panel = window.findChild<EditorPanel *>();
    panel->openFile(first);
    currentEditor(window)->insertPlainText(QStringLiteral("x"));
    panel->openFile(second);
    currentEditor(window)->insertPlainText(QStringLiteral("y"));
    window.statusBar()->clearMessage();
    trigger(window, QStringLiteral("&Alles speichern"));
    QCOMPARE(contentsOf(first), QByteArray("x1\n"));
    QCOMPARE(contentsOf(second), QByteArray("y2\n"));
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Alle Dateien gespeichert"));
}

void TestDocumentCommands::undoAndRedoReachTheCurrentEditor()
{
    const QString path = makeFile(QStringLiteral("u.c"), "base\n");
    MainWindow window;
    window.show();
    window.findChild<EditorPanel *>()->openFile(path);
    currentEditor(window)->insertPlainText(QStringLiteral("typed "));
    trigger(window, QStringLiteral("&Rückgängig"));
    QCOMPARE(currentEditor(window)->toPlainText(), QStringLiteral("base\n"));
    QCOMPARE(tabs(window)->tabText(0), QStringLiteral("u.c"));
    trigger(window, QStringLiteral("&Wiederholen"));
    QCOMPARE(currentEditor(window)->toPlainText(), QStringLiteral("typed base\n"));
}

void TestDocumentCommands::commandsWithoutDocumentDoNothing()
{
    MainWindow window;
    window.show();
    ModalAnswerer answerer;
    for (const char *command : {"&Speichern", "Speichern &unter…", "&Rückgängig", "&Wiederholen",
                                "&Neue Datei…", "&Suchen / Ersetzen…", "In &Dateien suchen…"})
        trigger(window, QString::fromUtf8(command));
    QCOMPARE(answerer.answered, 0);
    QCOMPARE(tabs(window)->count(), 0);
}

QUELLTOR_TEST_MAIN(TestDocumentCommands)
#include "tst_documentcommands.moc"
