/*
 * Drives a real CodeEditor, and once an EditorPanel, against files in a temporary directory and
 * checks when saving asks before it replaces content that came from elsewhere. A typical test
 * loads a file, types into the editor, changes the file through a separate shell process and
 * saves. It then compares the messages collected by the ModalAnswerer, the bytes on disk and the
 * modified state of the document. Each test builds its own directory, settings and editor, so no
 * file state carries over from one test or data row to the next.
 */
#include "editortestsupport.h"

#include "core/settings.h"
#include "editor/codeeditor.h"
#include "editor/editorpanel.h"
#include "editor/editortab.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTabWidget>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// A file that another program changed after it was read or saved is not written
// over without a question; "No" leaves the file and the document as they are.
class TestSaveConflict : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the one of the same name plus "_data" and runs it once for each
    // row added there.
    void changedFileAsksBeforeSaving_data();
    void changedFileAsksBeforeSaving();
    void unchangedOrDeletedFileSavesWithoutQuestion_data();
    void unchangedOrDeletedFileSavesWithoutQuestion();
    void saveAllAsksForEachChangedFile();
    void saveAsOntoAHardLinkOfTheChangedFileAsks();
    void failedSaveIntoTheFileAsksNothingNext();
    void interruptedSaveIsNamedAtOpenAndSave();
};

namespace {

// Start of the message as the answerer records it; the path of the file follows directly. Tests
// append the path for an exact comparison, or filter by this text alone to ignore other dialogs.
const QString question
    = QStringLiteral("Speichern|Die Datei wurde außerhalb von Quelltor geändert. Trotzdem "
                     "überschreiben?\n");

// Changes `path` from another process, the way a terminal or a version control
// tool would.
bool changeFromOutside(const QString &change, const QString &path)
{
    // Returns true once the change is complete, and false if the file's status can't be read or
    // the command fails. A name with no branch here, such as "none", changes nothing and counts as
    // success.
    QString script;
    QStringList arguments {path};
    if (change == QLatin1String("append")) {
        script = QStringLiteral("printf '// added by git pull\\n' >> \"$1\"");
    } else if (change == QLatin1String("replace")) {
        // The rename puts a different inode under the path. "theirs\n" has 7 bytes, just like the
        // "int x;\n" it replaces in the test, so the size alone would not show the change.
        script = QStringLiteral("printf 'theirs\\n' > \"$1.new\" && mv \"$1.new\" \"$1\"");
    } else if (change == QLatin1String("touch")) {
        // One nanosecond later than the file's time: same size, same inode.
        struct stat status
        {
        };
        if (::stat(QFile::encodeName(path).constData(), &status) != 0)
            return false;
        qint64 seconds = status.st_mtim.tv_sec;
        qint64 nanoseconds = status.st_mtim.tv_nsec + 1;
        // Carry into the seconds: 999999999 + 1 gives 1000000000, which becomes the next second
        // with 0 nanoseconds.
        if (nanoseconds == 1000000000) {
            ++seconds;
            nanoseconds = 0;
        }
        script = QStringLiteral("touch -m -d \"@$2\" \"$1\"");
        // The fraction is padded to nine digits: 5 nanoseconds must become ".000000005", since
        // ".5" would mean half a second.
        arguments << QStringLiteral("%1.%2").arg(seconds).arg(nanoseconds, 9, 10, QLatin1Char('0'));
    } else if (change == QLatin1String("delete")) {
        script = QStringLiteral("rm \"$1\"");
    } else {
        return true;
    }
    QProcess process;
    // The argument after the script becomes $0, so the path arrives as $1 and the time, if there
    // is one, as $2. The path is never pasted into the script text, so spaces or quotes in it do
    // no harm.
    process.start(QStringLiteral("/bin/sh"),
                  QStringList {QStringLiteral("-c"), script, QStringLiteral("sh")} + arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

} // namespace

void TestSaveConflict::changedFileAsksBeforeSaving_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("saveAs"); // Save As onto the file's own path
    QTest::addColumn<bool>("overwrite");
    // Three changes, two ways of saving and two answers give 12 rows, for example "touch, save as
    // same path, no".
    for (const char *change : {"append", "replace", "touch"}) {
        for (const bool saveAs : {false, true}) {
            for (const bool overwrite : {false, true}) {
                QTest::addRow("%s, %s, %s", change, saveAs ? "save as same path" : "save",
                              overwrite ? "yes" : "no")
                    << QString::fromLatin1(change) << saveAs << overwrite;
            }
        }
    }
}

void TestSaveConflict::changedFileAsksBeforeSaving()
{
    QFETCH(QString, change);
    QFETCH(bool, saveAs);
    QFETCH(bool, overwrite);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("main.c"));
    QVERIFY(writeBytes(path, "int x;\n"));

    SaveDialogAnswer dialog;
    // Saving as an existing file may bring up a replace question too. It gets Yes in all rows, so
    // the outcome depends on questionAnswer alone.
    dialog.replaceAnswer = QMessageBox::Yes;
    dialog.questionAnswer = overwrite ? QMessageBox::Yes : QMessageBox::No;
    // The dialog is declared before the answerer and so outlives it. Targets and answers are still
    // changed after this line.
    ModalAnswerer answerer(dialog.answer());
    Settings settings;
    CodeEditor editor(&settings);
    QVERIFY(editor.loadFile(path));
    editor.moveCursor(QTextCursor::End);
    QTest::keyClicks(&editor, QStringLiteral("int y;"));
    QVERIFY(changeFromOutside(change, path));
    // Read after the change, so that "No" can be checked against whatever the other process left.
    // For "touch" these are still the original bytes.
    const QByteArray theirs = readBytes(path);
    QSignalSpy saved(&editor, &CodeEditor::fileSaved);

    if (saveAs) {
        dialog.targets << path;
        editor.saveFileAs();
    } else {
        QCOMPARE(editor.saveFile(path), overwrite);
    }
    QCOMPARE(answerer.messages.filter(question), QStringList {question + path});
    QCOMPARE(saved.size(), overwrite ? 1 : 0);
    QCOMPARE(editor.document()->isModified(), !overwrite);
    QCOMPARE(readBytes(path), overwrite ? QByteArray("int x;\nint y;") : theirs);
    QCOMPARE(editor.toPlainText(), QStringLiteral("int x;\nint y;"));

    // What was written, or what is still there after "No", is now known only when
    // it was written: a second save asks again only after "No".
    answerer.messages.clear();
    editor.saveFile(path);
    QCOMPARE(answerer.messages.filter(question).size(), overwrite ? 0 : 1);
}

void TestSaveConflict::unchangedOrDeletedFileSavesWithoutQuestion_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("unchanged") << "none";
    QTest::newRow("deleted") << "delete";
}

void TestSaveConflict::unchangedOrDeletedFileSavesWithoutQuestion()
{
    QFETCH(QString, change);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("main.c"));
    QVERIFY(writeBytes(path, "a\n"));
    ModalAnswerer answerer;
    Settings settings;
    CodeEditor editor(&settings);
    QVERIFY(editor.loadFile(path));
    QTest::keyClicks(&editor, QStringLiteral("b"));
    // This save makes the file differ from what was loaded. The second save must therefore compare
    // with the state after this one, or it would ask about the editor's own write.
    QVERIFY(editor.saveFile(path));
    QTest::keyClicks(&editor, QStringLiteral("c"));
    QVERIFY(changeFromOutside(change, path));
    QVERIFY(editor.saveFile(path));
    // The whole list is compared, so a dialog of any kind fails the test, not just the
    // changed-file question.
    QCOMPARE(answerer.messages, QStringList());
    // Typing starts at the top of the document: "a" becomes "ba", then "bca". In the "deleted" row
    // the save has to create the file again.
    QCOMPARE(readBytes(path), QByteArray("bca\n"));
}

void TestSaveConflict::saveAllAsksForEachChangedFile()
{
    QTemporaryDir dir;
    const QString changed = dir.filePath(QStringLiteral("changed.c"));
    const QString untouched = dir.filePath(QStringLiteral("untouched.c"));
    QVERIFY(writeBytes(changed, "1\n"));
    QVERIFY(writeBytes(untouched, "2\n"));
    SaveDialogAnswer dialog;
    ModalAnswerer answerer(dialog.answer());
    Settings settings;
    EditorPanel panel(&settings);
    panel.openFile(changed);
    panel.openFile(untouched);
    auto *tabs = panel.findChild<QTabWidget *>();
    for (int i = 0; i < 2; ++i)
        QTest::keyClicks(qobject_cast<EditorTab *>(tabs->widget(i))->editor, QStringLiteral("x"));
    QVERIFY(changeFromOutside(QStringLiteral("append"), changed));

    // The result counts the files left unsaved: 1 while the question is declined, 0 after Yes. The
    // declined file must not keep the other one from being saved.
    QCOMPARE(panel.saveAllFiles(), 1);
    QCOMPARE(answerer.messages, QStringList {question + changed});
    QCOMPARE(readBytes(changed), QByteArray("1\n// added by git pull\n"));
    QCOMPARE(readBytes(untouched), QByteArray("x2\n"));
    // A leading U+25CF marks a tab with unsaved changes; the saved tab shows the bare file name.
    QVERIFY(tabs->tabText(0).startsWith(QString(QChar(0x25CF))));
    QCOMPARE(tabs->tabText(1), QStringLiteral("untouched.c"));

    dialog.questionAnswer = QMessageBox::Yes;
    QCOMPARE(panel.saveAllFiles(), 0);
    // Yes writes the whole document, so the line appended from outside is gone; nothing is merged.
    QCOMPARE(readBytes(changed), QByteArray("x1\n"));
    QCOMPARE(tabs->tabText(0), QStringLiteral("changed.c"));
}

// The changed-elsewhere question is about the file, not about one of its names.
void TestSaveConflict::saveAsOntoAHardLinkOfTheChangedFileAsks()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("main.c"));
    const QString link = dir.filePath(QStringLiteral("link.c"));
    QVERIFY(writeBytes(path, "int x;\n"));
    QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()), 0);
    SaveDialogAnswer dialog;
    dialog.replaceAnswer = QMessageBox::Yes;
    dialog.questionAnswer = QMessageBox::No;
    ModalAnswerer answerer(dialog.answer());
    Settings settings;
    CodeEditor editor(&settings);
    QVERIFY(editor.loadFile(path));
    QTest::keyClicks(&editor, QStringLiteral("mine "));
    // Appending keeps the inode, so the change shows under both names. "replace" would detach the
    // path from the link.
    QVERIFY(changeFromOutside(QStringLiteral("append"), path));

    dialog.targets << link;
    editor.saveFileAs();
    // The question names the target that was picked, not the path that was loaded.
    QCOMPARE(answerer.messages.filter(question), QStringList {question + link});
    QCOMPARE(readBytes(path), QByteArray("int x;\n// added by git pull\n"));
    QVERIFY(editor.document()->isModified());
}

// A save into the file (here through a hard link) that fails on a full disk puts the
// old content back; the file then has a new time, but only this program touched it.
void TestSaveConflict::failedSaveIntoTheFileAsksNothingNext()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("main.c"));
    QVERIFY(writeBytes(path, "int x;\n"));
    QCOMPARE(::link(QFile::encodeName(path).constData(),
                    QFile::encodeName(dir.filePath(QStringLiteral("link.c"))).constData()),
             0);
    ModalAnswerer answerer;
    Settings settings;
    CodeEditor editor(&settings);
    QVERIFY(editor.loadFile(path));
    editor.setPlainText(QString(256 * 1024, QLatin1Char('x')));

    rlimit previous {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    // A write past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write fail with an error as on a full disk.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    // Only the soft limit is lowered, so it can be raised again without privileges. 4096 bytes are
    // too few for the 262144 characters of the document but enough to put back the 7 old bytes.
    small.rlim_cur = 4096;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is checked only after limit and handler are restored, because a failing QVERIFY
    // leaves the function at once and later tests would run under the small limit.
    const bool saved = editor.saveFile(path);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    QVERIFY(!saved);
    QCOMPARE(readBytes(path), QByteArray("int x;\n"));
    QCOMPARE(answerer.messages.size(), 1);

    editor.setPlainText(QStringLiteral("int y;\n"));
    QVERIFY(editor.saveFile(path));
    // The messages were not cleared, so this covers the failed save as well as the one after it.
    QCOMPARE(answerer.messages.filter(question), QStringList());
    QCOMPARE(readBytes(path), QByteArray("int y;\n"));
}

// What a save that was cut off left beside the file is named when the file is opened
// and when a save into the file has to leave it alone.
void TestSaveConflict::interruptedSaveIsNamedAtOpenAndSave()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("main.c"));
    QVERIFY(writeBytes(path, "int n"));
    QCOMPARE(::link(QFile::encodeName(path).constData(),
                    QFile::encodeName(dir.filePath(QStringLiteral("link.c"))).constData()),
             0);
    const QString copy = dir.filePath(QStringLiteral(".main.c.quelltor-old"));
    // The leftover has to exist before loadFile, since opening is what reports it.
    QVERIFY(writeBytes(copy, "int old;\n"));
    ModalAnswerer answerer;
    Settings settings;
    CodeEditor editor(&settings);
    QVERIFY(editor.loadFile(path));
    QCOMPARE(answerer.messages,
             QStringList {QStringLiteral("Datei öffnen|Ein Speichern dieser Datei wurde "
                                         "unterbrochen:\n%1\nIhr alter Inhalt liegt in:\n%2")
                              .arg(path, copy)});
    QVERIFY(!editor.isReadOnly());

    QTest::keyClicks(&editor, QStringLiteral("x"));
    QVERIFY(!editor.saveFile(path));
    // The message from opening is still in the list, so only the last entry belongs to this save.
    QCOMPARE(answerer.messages.last(),
             QStringLiteral("Speichern|Datei konnte nicht gespeichert werden:\n%1\nDer alte "
                            "Inhalt liegt in:\n%2")
                 .arg(path, copy));
    // The leftover may be the only copy of the old content, so the save has to fail rather than
    // replace it, and the file itself stays as it was.
    QCOMPARE(readBytes(copy), QByteArray("int old;\n"));
    QCOMPARE(readBytes(path), QByteArray("int n"));
    QVERIFY(editor.document()->isModified());
}

QUELLTOR_TEST_MAIN(TestSaveConflict)
#include "tst_saveconflict.moc"
