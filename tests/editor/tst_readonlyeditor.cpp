/*
 * Tries ten ways of changing text on an editable and on a read-only document and compares the text
 * before and after. One test function serves all rows: it opens a real file in a shown panel,
 * prepares history where undo or redo needs it, takes the road named by the row and then expects a
 * change or none. The editable rows show that each road does change text, without which an
 * unchanged read-only text would prove little.
 */
#include "editortestsupport.h"

#include "core/settings.h"
#include "editor/codeeditor.h"
#include "editor/editorpanel.h"
#include "editor/editortab.h"

#include <QClipboard>
#include <QDropEvent>
#include <QMimeData>
#include <QTabWidget>

// A document opened read-only (its bytes could not be kept) stays as it was loaded,
// whichever road would change it: the clipboard, a drop, and undo or redo from the
// editor's keys or from the panel's menu commands.
class TestReadOnlyEditor : public QObject
{
    Q_OBJECT

private slots:
    void roads_data();
    void roads();
};

namespace {

void drop(CodeEditor &editor, const QString &text)
{
    // The events are delivered synchronously, so the mime data may live on the stack. Enter and
    // move come before the drop, as in a real drag, and a fresh cursor stands at position 0, so
    // the target is the start of the text.
    QMimeData data;
    data.setText(text);
    const QPoint at = editor.cursorRect(QTextCursor(editor.document())).center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor.viewport(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor.viewport(), &move);
    QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor.viewport(), &dropped);
}

// An edit that went in past the editor, as a program's cursor makes it.
void editThroughACursor(CodeEditor &editor)
{
    // A QTextCursor works on the document and is not held back by the editor's read-only flag, so
    // a read-only document gets an undo history too.
    QTextCursor cursor(editor.document());
    cursor.insertText(QStringLiteral("cursor "));
}

} // namespace

void TestReadOnlyEditor::roads_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<bool>("readOnly");
    for (const char *road : {"paste()", "Ctrl+V", "Shift+Insert", "drop", "undo()", "Ctrl+Z",
                             "panel undo", "redo()", "Ctrl+Shift+Z", "panel redo"}) {
        QTest::addRow("%s, editable", road) << QString::fromLatin1(road) << false;
        QTest::addRow("%s, read-only", road) << QString::fromLatin1(road) << true;
    }
}

void TestReadOnlyEditor::roads()
{
    QFETCH(QString, road);
    QFETCH(bool, readOnly);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file.txt"));
    // A lone 0xe9 byte is not valid UTF-8, which is what makes the editor open the file read-only;
    // the comparison with isReadOnly() below confirms it.
    QVERIFY(writeBytes(path, readOnly ? QByteArray("caf\xe9\n") : QByteArray("cafe\n")));

    ModalAnswerer answerer;
    Settings settings;
    EditorPanel panel(&settings);
    panel.resize(600, 400);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.openFile(path);
    auto *tab = qobject_cast<EditorTab *>(panel.findChild<QTabWidget *>()->currentWidget());
    QVERIFY(tab);
    CodeEditor &editor = *tab->editor;
    QCOMPARE(editor.isReadOnly(), readOnly);
    editor.setFocus();
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted "));

    const bool redoing
        = road.contains(QLatin1String("redo")) || road == QLatin1String("Ctrl+Shift+Z");
    if (redoing || road.contains(QLatin1String("undo")) || road == QLatin1String("Ctrl+Z"))
        editThroughACursor(editor);
    // Redo needs an edit that has been undone. This goes through the document, because the
    // editor's own undo() is one of the roads under test.
    if (redoing)
        editor.document()->undo();
    // Taken after the preparation: the undo rows start with "cursor " in the text, the redo rows
    // without it.
    const QString before = editor.toPlainText();

    if (road == QLatin1String("paste()"))
        editor.paste();
    else if (road == QLatin1String("Ctrl+V"))
        QTest::keyClick(&editor, Qt::Key_V, Qt::ControlModifier);
    else if (road == QLatin1String("Shift+Insert"))
        QTest::keyClick(&editor, Qt::Key_Insert, Qt::ShiftModifier);
    else if (road == QLatin1String("drop"))
        drop(editor, QStringLiteral("dropped "));
    else if (road == QLatin1String("undo()"))
        editor.undo();
    else if (road == QLatin1String("Ctrl+Z"))
        QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier);
    else if (road == QLatin1String("panel undo"))
        panel.undo();
    else if (road == QLatin1String("redo()"))
        editor.redo();
    else if (road == QLatin1String("Ctrl+Shift+Z"))
        QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    else if (road == QLatin1String("panel redo"))
        panel.redo();

    if (readOnly)
        QCOMPARE(editor.toPlainText(), before);
    else
        QVERIFY2(editor.toPlainText() != before, qPrintable(editor.toPlainText()));
}

QUELLTOR_TEST_MAIN(TestReadOnlyEditor)
#include "tst_readonlyeditor.moc"
