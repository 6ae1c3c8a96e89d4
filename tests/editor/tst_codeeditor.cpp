/*
 * Drives a CodeEditor through loading, saving and saving under another name, and compares the
 * bytes on disk with the bytes that were put there. The usual path is to write a file into a
 * temporary folder, set up a ModalAnswerer that collects the texts of message boxes, load the
 * file, and then check document, read-only state, messages and the fileSaved signal. Tests of
 * "save as" also hand the answerer a SaveDialogAnswer that names the targets to choose. A function
 * ending in _data fills the rows on which Qt Test runs the function named without that ending.
 */
#include "editortestsupport.h"

#include "core/settings.h"
#include "editor/codeeditor.h"

#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTextStream>

#include <csignal>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// Reading a file into the code editor and writing it back: encodings, line ends,
// files that are no files, and saves that fail.
class TestCodeEditor : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds the tests through these private slots and runs them in this order. A test and
    // its _data partner are matched by name alone, so the two must be renamed together.
    void roundTrip_data();
    void roundTrip();
    void refusesWhatCannotBeRead_data();
    void refusesWhatCannotBeRead();
    void unreadableFileAsUser();
    void invalidUtf8OpensReadOnly_data();
    void invalidUtf8OpensReadOnly();
    void saveAsCopyMakesInvalidFileEditable();
    void clipboardKeepsEveryCharacter_data();
    void clipboardKeepsEveryCharacter();
    void lineBreakCharactersOpenReadOnly_data();
    void lineBreakCharactersOpenReadOnly();
    void lossyFileIsNeverWrittenOver_data();
    void lossyFileIsNeverWrittenOver();
    void wideEncodingsWithByteOrderMark_data();
    void wideEncodingsWithByteOrderMark();
    void saveFailureIsReported_data();
    void saveFailureIsReported();
    void failedWriteKeepsOldContent();
    void saveKeepsPermissions();
    void saveThroughSymbolicLinkWritesTarget();
    void saveAsCancelledChangesNothing();
    void saveAsWritesChosenFile();
    void largeFiles_data();
    void largeFiles();
};

namespace {

// The document's characters as they are; toPlainText() would show a no-break
// space as a plain one.
QString documentText(const CodeEditor &editor)
{
    // The raw text has U+2029 between paragraphs, and only that becomes a line feed. A U+2028
    // inside a paragraph stays as it is, so a test can tell it from a real line break.
    return editor.document()->toRawText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

// The message of a load that is refused. Callers compare the whole list of messages with it, so a
// second box would fail them as well.
QString openMessage(const QString &path)
{
    return QStringLiteral("Open File|Cannot open file:\n") + path;
}

// The message of a write that was tried and failed, as opposed to originMessage(), which stands
// for a save refused because of where the document came from.
QString saveMessage(const QString &path)
{
    return QStringLiteral("Speichern|Datei konnte nicht gespeichert werden:\n") + path;
}

// Here `path` is the name the save was aimed at. For a link that is the name of the link, not the
// name under which the file was opened.
QString originMessage(const QString &path)
{
    return QStringLiteral("Speichern|Speichern würde den Inhalt dieser Datei verändern; bitte "
                          "unter einem anderen Namen speichern:\n")
        + path;
}

QByteArray encoded(QStringConverter::Encoding encoding, const QString &text)
{
    // The mark at the front is what tells the encodings apart: "x" in UTF-16LE becomes ff fe 78
    // 00. encode() returns a proxy that does its work when it is turned into a QByteArray, which
    // the return type brings about while the encoder still exists.
    QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
    return encoder.encode(text);
}

} // namespace

// Each row gives the bytes on disk, the text the document must hold and the bytes after saving.
// Where the first and the last differ, the editor changes the file on purpose: CR LF and a lone CR
// become LF, and a UTF-8 byte order mark goes away.
void TestCodeEditor::roundTrip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("saved");

    QTest::newRow("CR LF is saved as LF")
        << QByteArray("a\r\nb\r\n") << QStringLiteral("a\nb\n") << QByteArray("a\nb\n");
    QTest::newRow("no final line break is added")
        << QByteArray("a\nb") << QStringLiteral("a\nb") << QByteArray("a\nb");
    QTest::newRow("empty file") << QByteArray() << QString() << QByteArray();
    // The length of 5 has to be given, because a QByteArray made from a bare literal ends at the
    // first NUL and would hold just "a".
    QTest::newRow("NUL bytes are kept")
        << QByteArray("a\0b\n\0", 5) << QString::fromUtf8("a\0b\n\0", 5)
        << QByteArray("a\0b\n\0", 5);
    // The literal is split because a hex escape takes in every hex digit that follows, and b is
    // one: \xa0b would be read as a single escape.
    QTest::newRow("no-break space is kept") << QByteArray("a\xc2\xa0"
                                                          "b")
                                            << QString::fromUtf8("a\xc2\xa0"
                                                                 "b")
                                            << QByteArray("a\xc2\xa0"
                                                          "b");
    QTest::newRow("lone CR still separates lines")
        << QByteArray("a\rb") << QStringLiteral("a\nb") << QByteArray("a\nb");
    // The text column keeps U+2028 as a character within the first paragraph, and the only line
    // feed in it comes from the \n of the file.
    QTest::newRow("line separator from the file is kept") << QByteArray("a\xe2\x80\xa8"
                                                                        "b\n")
                                                          << QStringLiteral("a\u2028b\n")
                                                          << QByteArray("a\xe2\x80\xa8"
                                                                        "b\n");
    QTest::newRow("byte order mark is dropped")
        << QByteArray("\xef\xbb\xbfx") << QStringLiteral("x") << QByteArray("x");
    // Characters of two, three and four bytes. The last one needs a surrogate pair, so the nine
    // bytes become four QChars and must come back as nine bytes.
    QTest::newRow("multi-byte characters")
        << QByteArray("\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80")
        << QString::fromUtf8("\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80")
        << QByteArray("\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80");
}

void TestCodeEditor::roundTrip()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(QByteArray, saved);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file.txt"));
    QVERIFY(writeBytes(path, bytes));

    ModalAnswerer answerer;
    Settings settings;
    CodeEditor editor(&settings);
    QVERIFY(editor.loadFile(path));
    QCOMPARE(documentText(editor), text);
    QCOMPARE(editor.filePath, path);
    QVERIFY(!editor.document()->isModified());
    QVERIFY(!editor.isReadOnly());

    // Loading leaves the document unmodified, so without this line the check after saving would
    // pass even if saveFile() never cleared the mark.
    editor.document()->setModified(true);
    // The spy starts after the load and therefore counts only what the save emits.
    QSignalSpy savedSpy(&editor, &CodeEditor::fileSaved);
    QVERIFY(editor.saveFile(path));
    QCOMPARE(savedSpy.size(), 1);
    QCOMPARE(savedSpy.first().first().toString(), path);
    QVERIFY(!editor.document()->isModified());
    QCOMPARE(readBytes(path), saved);
    QCOMPARE(answerer.messages, QStringList());
}

// A kind that begins with a slash is used as the path itself; the others name an entry that the
// test makes in its own folder. "missing" has no branch in the test, so nothing is made for it.
void TestCodeEditor::refusesWhatCannotBeRead_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing file") << "missing";
    QTest::newRow("folder") << "folder";
    // Opening a FIFO for reading normally blocks until some process opens it for writing. None
    // does here, so an editor that opened it that way would hang.
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("socket") << "socket";
    // This device and the next one never reach an end of file, so reading them to the end would
    // not return.
    QTest::newRow("/dev/zero") << "/dev/zero";
    QTest::newRow("/dev/urandom") << "/dev/urandom";
}

void TestCodeEditor::refusesWhatCannotBeRead()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = kind.startsWith(QLatin1Char('/')) ? kind : dir.filePath(kind);
    int socketFd = -1;
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir(dir.path()).mkdir(kind));
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("socket")) {
        socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(socketFd >= 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray nativePath = QFile::encodeName(path);
        // qstrcpy() checks no length and sun_path has a fixed size. The strict comparison leaves
        // room for the terminating NUL.
        QVERIFY(size_t(nativePath.size()) < sizeof(address.sun_path));
        qstrcpy(address.sun_path, nativePath.constData());
        // Binding is what creates the socket's entry in the folder.
        QCOMPARE(::bind(socketFd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    }

    ModalAnswerer answerer;
    Settings settings;
    CodeEditor editor(&settings);
    // The result is kept instead of being checked at once, because a failing QVERIFY returns from
    // the function and the descriptor below would stay open.
    const bool loaded = editor.loadFile(path);
    if (socketFd >= 0)
        ::close(socketFd);
    QVERIFY(!loaded);
    QCOMPARE(answerer.messages, QStringList {openMessage(path)});
    // A refused load must leave the editor as it was when new: no text, nothing to save and no
    // path that a later save could go to.
    QVERIFY(editor.toPlainText().isEmpty());
    QVERIFY(!editor.document()->isModified());
    QVERIFY(editor.filePath.isEmpty());
}

void TestCodeEditor::unreadableFileAsUser()
{
    if (::geteuid() == 0)
        QSKIP("root reads files without read permission; the other refusals cover the warning");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("secret.txt"));
    QVERIFY(writeBytes(path, "secret"));
    // The file exists and is a regular one, so the refusal has to come from the attempt to open it
    // and not from a look at what kind of file it is.
    QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));

    ModalAnswerer answerer;
    Settings settings;
    CodeEditor editor(&settings);
    QVERIFY(!editor.loadFile(path));
    QCOMPARE(answerer.messages, QStringList {openMessage(path)});
    QVERIFY(editor.toPlainText().isEmpty());
    QVERIFY(editor.filePath.isEmpty());
}

// Each row breaks UTF-8 by another rule, so a decoder that is lenient about one of them fails only
// its row.
void TestCodeEditor::invalidUtf8OpensReadOnly_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The byte e9 announces two continuation bytes, but a line feed follows; ef before "ve" is
    // broken in the same way.
    QTest::newRow("Latin-1 text") << QByteArray("caf\xe9\n    na\xefve\n");
    // c3 announces one more byte and the file ends there. A decoder that merely waits for the rest
    // would report no error.
    QTest::newRow("sequence cut off at the end") << QByteArray("    caf\xc3");
    // c0 af would be a slash spread over two bytes; UTF-8 allows only the shortest form of a
    // character.
    QTest::newRow("overlong encoding") << QByteArray("a\xc0\xaf\n");
    // ed a0 80 works out to U+D800, half of a surrogate pair, which is no character by itself.
    QTest::newRow("encoded surrogate") << QByteArray("a\xed\xa0\x80\n");
    // ff and fe occur nowhere in UTF-8, and here they are not at the front, where they would be a
    // byte order mark. The length keeps the final NUL.
    QTest::newRow("binary") << QByteArray("\x7f\x45\x4c\x46\x02\x01\xff\xfe\x00", 9);
}

void TestCodeEditor::invalidUtf8OpensReadOnly()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("invalid.txt"));
    QVERIFY(writeBytes(path, bytes));

    ModalAnswerer answerer;
    Settings settings;
    CodeEditor editor(&settings);
    QVERIFY(editor.loadFile(path));
    QCOMPARE(answerer.messages,
             QStringList {QStringLiteral("Datei öffnen|Die Datei ist kein gültiges UTF-8 und wurde "
                                         "schreibgeschützt geöffnet:\n")
                          + path});
    QVERIFY(editor.isReadOnly());
    QCOMPARE(editor.filePath, path);
    // The tint of the current line is an extra selection, and a read-only editor shows none.
    QVERIFY(editor.extraSelections().isEmpty());

    // Besides a plain letter, the keys include Tab, Return and Backspace, for which an editor may
    // have handling of its own that has to respect the read-only state too.
    editor.moveCursor(QTextCursor::End);
    for (Qt::Key key : {Qt::Key_A, Qt::Key_Tab, Qt::Key_Return, Qt::Key_Backspace})
        QTest::keyClick(&editor, key);
    QVERIFY(!editor.document()->isModified());

    QSignalSpy saved(&editor, &CodeEditor::fileSaved);
    // Being read-only stops typing but not a call of saveFile(), so the refusal to write over the
    // file is checked by itself. No signal may be sent and the bytes must stay.
    QVERIFY(!editor.saveFile(path));
    // The list already holds the message from loading, hence last().
    QCOMPARE(answerer.messages.last(), originMessage(path));
    QCOMPARE(saved.size(), 0);
    QCOMPARE(readBytes(path), bytes);
}

void TestCodeEditor::saveAsCopyMakesInvalidFileEditable()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("binary.dat"));
    // Four bytes, of which 80 and fe are invalid and one is NUL, then five for " text": the length
    // of 9 carries the literal past its NUL.
    const QByteArray bytes("\x80\xfe\x00\x01 text", 9);
    QVERIFY(writeBytes(path, bytes));

    SaveDialogAnswer dialog;
    const QString copy = dir.filePath(QStringLiteral("copy.txt"));
    dialog.targets = QStringList {copy};
    ModalAnswerer answerer(dialog.answer());
    Settings settings;
    CodeEditor editor(&settings);
    QVERIFY(editor.loadFile(path));
    QVERIFY(editor.isReadOnly());

    QSignalSpy saved(&editor, &CodeEditor::fileSaved);
    editor.saveFileAs();
    QCOMPARE(dialog.dialogs(), 1);
    QCOMPARE(saved.size(), 1);
    QCOMPARE(editor.filePath, copy);
    QVERIFY(!editor.isReadOnly());
    // Once the document belongs to the copy it can be edited, and the tint of the current line
    // returns as the one extra selection.
    QCOMPARE(editor.extraSelections().size(), 1);
    QCOMPARE(readBytes(path), bytes);
    // The copy holds the UTF-8 form of the text as it was decoded, not the bytes of the first
    // file; what could not be decoded is not recovered.
    QCOMPARE(readBytes(copy), editor.toPlainText().toUtf8());

    editor.moveCursor(QTextCursor::End);
    QTest::keyClicks(&editor, QStringLiteral("!"));
    // A plain save works now because filePath names the copy. The file first opened must still
    // have its old bytes after it.
    QVERIFY(editor.saveFile(editor.filePath));
    QVERIFY(readBytes(copy).endsWith(" text!"));
    QCOMPARE(readBytes(path), bytes);
}

void TestCodeEditor::clipboardKeepsEveryCharacter_data()
{
    QTest::addColumn<QString>("road");
    QTest::newRow("cut and paste") << "cut";
    QTest::newRow("copy to another program") << "copy";
    QTest::newRow("drop") << "drop";
}

// Text moved or copied keeps the no-break space, the line separator and the tab it
// had, inside the editor and on its way to other programs.
void TestCodeEditor::clipboardKeepsEveryCharacter()
{
    QFETCH(QString, road);
    // The pieces end after a0 and a8 because the b and c that follow are hex digits and would be
    // drawn into the escapes.
    const QByteArray bytes("a\xc2\xa0"
                           "b\xe2\x80\xa8"
                           "c\td\ne\n");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("chars.txt"));
    QVERIFY(writeBytes(path, bytes));
    const QString text = QString::fromUtf8(bytes);

    ModalAnswerer answerer;
    Settings settings;
    CodeEditor editor(&settings);
    editor.resize(400, 300);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QVERIFY(editor.loadFile(path));
    editor.selectAll();
    if (road == QLatin1String("cut")) {
        QTest::keyClick(&editor, Qt::Key_X, Qt::ControlModifier);
        // Shows that the cut really removed the text; otherwise the final comparison would also
        // pass if neither key did anything.
        QVERIFY(editor.toPlainText().isEmpty());
        QTest::keyClick(&editor, Qt::Key_V, Qt::ControlModifier);
    } else if (road == QLatin1String("copy")) {
        QTest::keyClick(&editor, Qt::Key_C, Qt::ControlModifier);
        // This is what another program would receive, so the special characters are checked here
        // before anything is pasted back.
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
        // Moving the cursor drops the selection. With everything still selected, the paste would
        // replace the text instead of adding to it.
        editor.moveCursor(QTextCursor::End);
        QTest::keyClick(&editor, Qt::Key_V, Qt::ControlModifier);
    } else {
        QMimeData data;
        data.setText(text);
        editor.moveCursor(QTextCursor::End);
        // The caret stands at the end of the text, so its rectangle gives the point where a drop
        // appends. The events go to the viewport, which is what receives them in a scroll area, in
        // the order of a real drag: enter, move, drop.
        const QPoint at = editor.cursorRect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(editor.viewport(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(editor.viewport(), &move);
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(editor.viewport(), &dropped);
    }
    QVERIFY(editor.saveFile(path));
    // Cutting and pasting restores the one text, while copying and dropping add a second one
    // behind the first. As the text ends in a line feed, the second starts on a line of its own.
    QCOMPARE(readBytes(path), road == QLatin1String("cut") ? bytes : bytes + bytes);
    QCOMPARE(answerer.messages, QStringList());
}

// These bytes are valid UTF-8, so the check for invalid input does not catch them. Qt's document
// separates paragraphs with U+2029 and marks the start and end of a frame with U+FDD0 and U+FDD1.
void TestCodeEditor::lineBreakCharactersOpenReadOnly_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("U+2029") << QByteArray("a\xe2\x80\xa9"
                                          "b\n");
    QTest::newRow("U+FDD0") << QByteArray("var s = \"a\xef\xb7\x90"
                                          "b\";\n");
    // The character alone, with no other text and no final line break.
    QTest::newRow("U+FDD1") << QByteArray("\xef\xb7\x91");
}

// The document holds these characters only as line breaks, so saving would change
// the file without any edit: it opens read-only and is never saved over.
void TestCodeEditor::lineBreakCharactersOpenReadOnly()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("breaks.js"));
    QVERIFY(writeBytes(path, bytes));

    ModalAnswerer answerer;
    Settings settings;
    CodeEditor editor(&settings);
    QVERIFY(editor.loadFile(path));
    QCOMPARE(answerer.messages,
             QStringList {QStringLiteral("Datei öffnen|Die Datei enthält Zeichen, die der Editor "
                                         "nur als Zeilenumbruch halten kann (U+2029, U+FDD0 oder "
                                         "U+FDD1), und wurde schreibgeschützt geöffnet, weil "
                                         "Speichern sie verändern würde:\n")
                          + path});
    QVERIFY(editor.isReadOnly());
    QVERIFY(!editor.document()->isModified());

    QVERIFY(!editor.saveFile(path));
    QCOMPARE(answerer.messages.last(), originMessage(path));
    QCOMPARE(readBytes(path), bytes);
}

// Two contents and five roads make ten rows. The test picks its steps by looking for words in the
// road, such as "hard link", "symbolic" or "save a copy", so rewording a road changes what is
// tested.
void TestCodeEditor::lossyFileIsNeverWrittenOver_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("road"); // how the save reaches the original file
    const QByteArray latin1("caf\xe9\n");
    // This file decodes without loss, but saving would write UTF-8 over it, so it is kept from
    // being overwritten just as the undecodable one is.
    const QByteArray utf16 = encoded(QStringConverter::Utf16LE, QStringLiteral("wide\n"));
    for (const auto &[name, bytes] : {std::pair {"Latin-1", latin1}, std::pair {"UTF-16", utf16}}) {
        for (const char *road :
             {"save as its own name", "save as a hard link of it", "save as a symbolic link to it",
              "save a copy, then save as it", "save its own name"}) {
            QTest::addRow("%s, %s", name, road) << bytes << QString::fromLatin1(road);
        }
    }
}

// A document whose bytes could not be kept is never saved over the file it came
// from, whichever way the save is aimed at it.
void TestCodeEditor::lossyFileIsNeverWrittenOver()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, road);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("original.txt"));
    QVERIFY(writeBytes(path, bytes));
    QString target = path;
    // A hard link has a path that leads nowhere else, so comparing resolved paths would not show
    // that it is the original; only the identity of the file does.
    if (road.contains(QLatin1String("hard link"))) {
        target = dir.filePath(QStringLiteral("hard.txt"));
        QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()),
                 0);
    } else if (road.contains(QLatin1String("symbolic"))) {
        target = dir.filePath(QStringLiteral("symbolic.txt"));
        QVERIFY(QFile::link(path, target));
    }
    const QString copy = dir.filePath(QStringLiteral("copy.txt"));

    SaveDialogAnswer dialog;
    // The target already exists. With Yes as the answer to replacing it, the refusal has to come
    // from the editor.
    dialog.replaceAnswer = QMessageBox::Yes;
    ModalAnswerer answerer(dialog.answer());
    Settings settings;
    CodeEditor editor(&settings);
    QVERIFY(editor.loadFile(path));
    QVERIFY(editor.isReadOnly());
    QSignalSpy saved(&editor, &CodeEditor::fileSaved);
    // After this step the editor is editable and filePath names the copy, yet a save aimed at the
    // first file must still be refused, even with new text typed.
    if (road.startsWith(QLatin1String("save a copy"))) {
        dialog.targets << copy;
        editor.saveFileAs();
        QCOMPARE(saved.size(), 1);
        QVERIFY(!editor.isReadOnly());
        QTest::keyClicks(&editor, QStringLiteral("typed "));
    }

    // Drops the message from loading, so that the last one can only stem from the save that
    // follows.
    answerer.messages.clear();
    if (road == QLatin1String("save its own name")) {
        QVERIFY(!editor.saveFile(target));
    } else {
        dialog.targets << target;
        editor.saveFileAs();
    }
    QCOMPARE(answerer.messages.last(), originMessage(target));
    QCOMPARE(readBytes(path), bytes);
    // Read through the link as well, which would show a link that had been replaced by a new file.
    QCOMPARE(readBytes(target), bytes);
    // A refused save does not move the document to the target: it stays with the file it had, and
    // the only signal counted is the one from the earlier copy.
    QCOMPARE(editor.filePath, road.startsWith(QLatin1String("save a copy")) ? copy : path);
    QCOMPARE(saved.size(), road.startsWith(QLatin1String("save a copy")) ? 1 : 0);
}

void TestCodeEditor::wideEncodingsWithByteOrderMark_data()
{
    QTest::addColumn<int>("encoding");
    QTest::addColumn<QString>("name");
    QTest::newRow("UTF-16LE") << int(QStringConverter::Utf16LE) << "UTF-16";
    QTest::newRow("UTF-16BE") << int(QStringConverter::Utf16BE) << "UTF-16";
    QTest::newRow("UTF-32LE") << int(QStringConverter::Utf32LE) << "UTF-32";
    QTest::newRow("UTF-32BE") << int(QStringConverter::Utf32BE) << "UTF-32";
}

// Decoded as a text stream decodes them, kept read-only because a save would write
// UTF-8, and saved as a UTF-8 copy on request.
void TestCodeEditor::wideEncodingsWithByteOrderMark()
{
    QFETCH(int, encoding);
    QFETCH(QString, name);
    const QString text
        = QString::fromUtf8("int a;\r\n\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80\r\n\tb\n");
    const QByteArray bytes = encoded(QStringConverter::Encoding(encoding), text);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wide.cpp"));
    QVERIFY(writeBytes(path, bytes));

    // QTextStream serves as the reference. UTF-8 is just its starting assumption; it detects
    // Unicode by default, so the byte order mark switches it to the right encoding.
    QFile streamed(path);
    QVERIFY(streamed.open(QIODevice::ReadOnly | QIODevice::Text));
    QTextStream stream(&streamed);
    stream.setEncoding(QStringConverter::Utf8);
    const QString expected = stream.readAll();
    // Checks the reference itself first: both CR LF pairs have become LF and the wide characters
    // are whole.
    QCOMPARE(expected, QString::fromUtf8("int a;\n\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80\n\tb\n"));

    SaveDialogAnswer dialog;
    const QString copy = dir.filePath(QStringLiteral("copy.cpp"));
    dialog.targets << copy;
    ModalAnswerer answerer(dialog.answer());
    Settings settings;
    CodeEditor editor(&settings);
    QVERIFY(editor.loadFile(path));
    QCOMPARE(documentText(editor), expected);
    QVERIFY(editor.isReadOnly());
    // arg() with both values fills the places in one pass, so a percent sign in the path is not
    // taken for a place to fill.
    QCOMPARE(answerer.messages,
             QStringList {QStringLiteral("Datei öffnen|Die Datei ist in %1 kodiert und wurde "
                                         "schreibgeschützt geöffnet, weil Speichern sie in UTF-8 "
                                         "umwandeln würde:\n%2")
                              .arg(name, path)});

    editor.saveFileAs();
    // The copy is UTF-8 with LF line ends and no byte order mark.
    QCOMPARE(readBytes(copy), expected.toUtf8());
    QCOMPARE(readBytes(path), bytes);
    QVERIFY(!editor.isReadOnly());
}

// Each row makes the write fail for another reason: a path that runs through a regular file, a
// folder that does not exist, and a target that is itself a folder.
void TestCodeEditor::saveFailureIsReported_data()
{
    QTest::addColumn<QString>("target"); // relative to the fixture folder
    QTest::newRow("parent is a regular file") << "plain.txt/inner.txt";
    QTest::newRow("missing folder") << "missing/inner.txt";
    QTest::newRow("target is a folder") << "folder";
}

void TestCodeEditor::saveFailureIsReported()
{
    QFETCH(QString, target);
    QTemporaryDir dir;
    QVERIFY(writeBytes(dir.filePath(QStringLiteral("plain.txt")), "plain"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    const QString path = dir.filePath(target);

    ModalAnswerer answerer;
    Settings settings;
    CodeEditor editor(&settings);
    editor.setPlainText(QStringLiteral("text"));
    // setPlainText() leaves the document unmodified. The mark is set by hand so that the test can
    // see it survive the failure, as the text is still unsaved.
    editor.document()->setModified(true);
    QSignalSpy saved(&editor, &CodeEditor::fileSaved);
    QVERIFY(!editor.saveFile(path));
    QCOMPARE(answerer.messages, QStringList {saveMessage(path)});
    QVERIFY(editor.document()->isModified());
    QCOMPARE(saved.size(), 0);
    QCOMPARE(readBytes(dir.filePath(QStringLiteral("plain.txt"))), QByteArray("plain"));
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("folder"))).isDir());
}

void TestCodeEditor::failedWriteKeepsOldContent()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file.txt"));
    const QByteArray old("old content\n");
    QVERIFY(writeBytes(path, old));

    ModalAnswerer answerer;
    Settings settings;
    CodeEditor editor(&settings);
    QVERIFY(editor.loadFile(path));
    // 256 KiB is 64 times the limit set below, so the write cannot finish.
    editor.setPlainText(QString(256 * 1024, QLatin1Char('x')));
    editor.document()->setModified(true);
    QSignalSpy saved(&editor, &CodeEditor::fileSaved);

    // The file size limit makes the write fail after 4 KiB, as a full disk would.
    rlimit previous {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    // The default action of this signal ends the process. Ignored, it lets the write fail with an
    // error that the editor can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered; an ordinary process may raise it again as far as the hard
    // limit.
    rlimit small = previous;
    small.rlim_cur = 4096;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Limit and handler are put back before the first check, because a failing check returns at
    // once and would leave the limit in force for the tests that follow.
    const bool result = editor.saveFile(path);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY(!result);
    QCOMPARE(answerer.messages, QStringList {saveMessage(path)});
    QCOMPARE(readBytes(path), old);
    QVERIFY(editor.document()->isModified());
    QCOMPARE(saved.size(), 0);
    // Listing hidden files too would reveal a temporary file left beside the target, even one
    // whose name starts with a dot.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList {QStringLiteral("file.txt")});
}

void TestCodeEditor::saveKeepsPermissions()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("script.sh"));
    QVERIFY(writeBytes(path, "echo old\n"));
    // chmod() is not subject to the umask, so the mode is exactly 0750. It has execute and group
    // bits that a newly created text file would usually lack.
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0750), 0);

    ModalAnswerer answerer;
    Settings settings;
    CodeEditor editor(&settings);
    QVERIFY(editor.loadFile(path));
    editor.setPlainText(QStringLiteral("echo new\n"));
    QVERIFY(editor.saveFile(path));
    QCOMPARE(readBytes(path), QByteArray("echo new\n"));
    struct stat status;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
    // The mask removes the file type from st_mode and keeps the permission bits, along with
    // set-user-ID, set-group-ID and sticky.
    QCOMPARE(int(status.st_mode & 07777), 0750);
}

void TestCodeEditor::saveThroughSymbolicLinkWritesTarget()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("real")));
    const QString target = dir.filePath(QStringLiteral("real/target.txt"));
    const QString link = dir.filePath(QStringLiteral("link.txt"));
    QVERIFY(writeBytes(target, "old\n"));
    QVERIFY(QFile::link(target, link));

    ModalAnswerer answerer;
    Settings settings;
    CodeEditor editor(&settings);
    QVERIFY(editor.loadFile(link));
    editor.setPlainText(QStringLiteral("new\n"));
    QVERIFY(editor.saveFile(link));
    // A save that put a new file in place of the given name would turn the link into a regular
    // file and leave the target old.
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QFileInfo(link).symLinkTarget(), target);
    QCOMPARE(readBytes(target), QByteArray("new\n"));
    QCOMPARE(answerer.messages, QStringList());
}

void TestCodeEditor::saveAsCancelledChangesNothing()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file.txt"));
    QVERIFY(writeBytes(path, "old"));

    // No targets are given, so the dialog ends without a choice.
    SaveDialogAnswer dialog;
    ModalAnswerer answerer(dialog.answer());
    Settings settings;
    CodeEditor editor(&settings);
    QVERIFY(editor.loadFile(path));
    editor.setPlainText(QStringLiteral("new"));
    editor.document()->setModified(true);
    QSignalSpy saved(&editor, &CodeEditor::fileSaved);
    editor.saveFileAs();
    QCOMPARE(dialog.dialogs(), 1);
    // The dialog must open in the folder of the current file.
    QCOMPARE(dialog.startFolders.first(), QDir(dir.path()).absolutePath());
    QCOMPARE(editor.filePath, path);
    QVERIFY(editor.document()->isModified());
    QCOMPARE(saved.size(), 0);
    QCOMPARE(readBytes(path), QByteArray("old"));
}

void TestCodeEditor::saveAsWritesChosenFile()
{
    QTemporaryDir dir;
    SaveDialogAnswer dialog;
    const QString target = dir.filePath(QStringLiteral("new.cpp"));
    dialog.targets = QStringList {target};
    ModalAnswerer answerer(dialog.answer());
    Settings settings;
    CodeEditor editor(&settings);
    // No file was loaded, so the chosen name becomes the editor's first path.
    editor.setPlainText(QStringLiteral("int main() {}\n"));
    QSignalSpy saved(&editor, &CodeEditor::fileSaved);
    editor.saveFileAs();
    QCOMPARE(dialog.dialogs(), 1);
    QCOMPARE(editor.filePath, target);
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved.first().first().toString(), target);
    QCOMPARE(readBytes(target), QByteArray("int main() {}\n"));
}

// The sizes stress different things: one very long line, very many lines, NUL bytes throughout,
// and sheer volume. The last row grows past 16 MiB by less than one line.
void TestCodeEditor::largeFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("one line of 1 MB") << QByteArray(1024 * 1024, 'x');
    QByteArray shortLines;
    for (int i = 0; i < 100000; ++i)
        shortLines += "line " + QByteArray::number(i) + '\n';
    QTest::newRow("100,000 short lines") << shortLines;
    QByteArray withNul;
    for (int i = 0; i < 20000; ++i)
        withNul += QByteArray("a\0b\0\0c\n", 7);
    QTest::newRow("NUL bytes") << withNul;
    QByteArray big;
    const QByteArray indentedLine("    if (value) { return compute(value, 42); }\n");
    while (big.size() < 16 * 1024 * 1024)
        big += indentedLine;
    QTest::newRow("16 MB") << big;
}

void TestCodeEditor::largeFiles()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.txt"));
    QVERIFY(writeBytes(path, bytes));

    ModalAnswerer answerer;
    Settings settings;
    CodeEditor editor(&settings);
    editor.resize(800, 600);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QVERIFY(editor.loadFile(path));
    QVERIFY(!editor.isReadOnly());

    editor.moveCursor(QTextCursor::End);
    editor.ensureCursorVisible();
    // Grabbing the widget forces a paint with the end of the text in view, which is where layout
    // costs would show.
    QVERIFY(!editor.grab().isNull());
    QTest::keyClick(&editor, Qt::Key_Return);
    QTest::keyClicks(&editor, QStringLiteral("end"));
    QVERIFY(editor.document()->isModified());
    QVERIFY(editor.saveFile(path));

    const QByteArray written = readBytes(path);
    // Return adds one byte and "end" three. No row ends in an indented line, so no indentation is
    // added.
    QCOMPARE(written.size(), bytes.size() + 4);
    QVERIFY(written == bytes + "\nend");
    QCOMPARE(answerer.messages, QStringList());
}

// The moc output is included below because a class with Q_OBJECT that is defined in a .cpp file
// needs its meta-object code compiled in the same place.
QUELLTOR_TEST_MAIN(TestCodeEditor)
#include "tst_codeeditor.moc"
