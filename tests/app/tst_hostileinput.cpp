/*
 * Confronts the main window with paths that are not regular files, with extreme settings and with
 * oversized stored sessions, and checks that it still opens, reacts to keys and closes. The pipe
 * and the socket are made once for the class, while the settings file is removed before each row.
 * Stored values are seeded before the window is constructed, since that is when a session is read.
 */
#include "app/mainwindow.h"
#include "editor/editorpanel.h"
#include "filetree/filetreepanel.h"

#include "apptestsupport.h"
#include "testsupport.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// Whatever lies in a project or the settings file: the window starts, opens, and keys finish.
class TestHostileInput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void nonRegularFilesAreRefusedOnEveryRoad_data();
    void nonRegularFilesAreRefusedOnEveryRoad();
    void extremeSettingsLeaveTheWindowUsable_data();
    void extremeSettingsLeaveTheWindowUsable();
    void hugeStoredSessionsStartNormally_data();
    void hugeStoredSessionsStartNormally();

private:
    QTemporaryDir folder;
    QString fifoPath;
    QString socketPath;
    // Kept open after the setup, so that the socket is still listening while the rows run.
    int socketFd = -1;
};

void TestHostileInput::initTestCase()
{
    // Opening a pipe for reading normally blocks until a writer appears, and none ever does here.
    // A plain open would hang the window.
    fifoPath = folder.filePath(QStringLiteral("pipe.c"));
    QCOMPARE(mkfifo(QFile::encodeName(fifoPath).constData(), 0600), 0);

    socketPath = folder.filePath(QStringLiteral("sock.c"));
    socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(socketFd >= 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(socketPath);
    // The address holds the path in a fixed array; strictly smaller leaves room for the closing
    // zero that qstrcpy writes.
    QVERIFY(size_t(encoded.size()) < sizeof(address.sun_path));
    qstrcpy(address.sun_path, encoded.constData());
    // Binding is what creates the socket's entry in the folder.
    QCOMPARE(bind(socketFd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    QCOMPARE(listen(socketFd, 1), 0);
}

void TestHostileInput::init()
{
    QFile::remove(AppTestSupport::iniPath());
}

void TestHostileInput::nonRegularFilesAreRefusedOnEveryRoad_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("road");
    // Four kinds on four roads give 16 rows, named like "fifo via session".
    for (const char *kind : {"fifo", "socket", "zero device", "random device"}) {
        for (const char *road : {"open dialog", "file tree", "session", "search hit"})
            QTest::addRow("%s via %s", kind, road) << kind << road;
    }
}

void TestHostileInput::nonRegularFilesAreRefusedOnEveryRoad()
{
    QFETCH(QString, kind);
    QFETCH(QString, road);
    // The pipe is the default; the other three kinds replace it. The two devices never report an
    // end of data, so reading one to its end would not finish.
    QString path = fifoPath;
    if (kind == QStringLiteral("socket"))
        path = socketPath;
    else if (kind == QStringLiteral("zero device"))
        path = QStringLiteral("/dev/zero");
    else if (kind == QStringLiteral("random device"))
        path = QStringLiteral("/dev/urandom");

    // This road is the only one that must be laid before the window exists; the others act on the
    // finished window.
    if (road == QStringLiteral("session")) {
        QSettings seed(AppTestSupport::iniPath(), QSettings::IniFormat);
        seed.setValue(QStringLiteral("session/openFiles"), QStringList(path));
    }
    ModalAnswerer answerer([path](QWidget *widget) {
        if (auto *dialog = qobject_cast<QFileDialog *>(widget)) {
            dialog->selectFile(path);
            // accept() is protected in QFileDialog but public in QDialog. The call through the
            // base class still reaches the override, because the function is virtual.
            static_cast<QDialog *>(dialog)->accept();
            return;
        }
        ModalAnswerer::closeDialog(widget);
    });
    MainWindow window;
    window.show();
    auto *panel = window.findChild<EditorPanel *>();
    if (road == QStringLiteral("open dialog"))
        // The dialog is answered by the ModalAnswerer above.
        AppTestSupport::trigger(window, QStringLiteral("Datei &öffnen…"));
    else if (road == QStringLiteral("file tree"))
        emit window.findChild<FileTreePanel *>()->fileActivated(path);
    else if (road == QStringLiteral("search hit"))
        panel->goToLine(path, 3);

    // A restored file's warning waits for the shown window, from the event loop.
    QTRY_COMPARE(answerer.messages.filter(QStringLiteral("Cannot open file:\n") + path).size(), 1);
    // A refused path still gets a tab with its tool tip, but the document is empty and counts as
    // unmodified.
    QCOMPARE(AppTestSupport::tabs(window)->count(), 1);
    QCOMPARE(AppTestSupport::tabs(window)->tabToolTip(0), path);
    QVERIFY(AppTestSupport::currentEditor(window)->document()->isEmpty());
    QVERIFY(!AppTestSupport::currentEditor(window)->document()->isModified());
}

void TestHostileInput::extremeSettingsLeaveTheWindowUsable_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    // One Tab taken at its word would insert a billion spaces, which the size check after the keys
    // would reveal.
    QTest::newRow("tab size a billion") << "editor/tabSize" << QVariant(1000000000);
    QTest::newRow("tab size -5") << "editor/tabSize" << QVariant(-5);
    QTest::newRow("tab size 0") << "editor/tabSize" << QVariant(0);
    QTest::newRow("tree width -1") << "layout/fileTreeWidth" << QVariant(-1);
    QTest::newRow("tree width 10^9") << "layout/fileTreeWidth" << QVariant(1000000000);
    QFont huge(QStringLiteral("Monospace"));
    huge.setPointSize(5000);
    QTest::newRow("font of 5000 points") << "editor/font" << QVariant::fromValue(huge);
    QTest::newRow("font garbage") << "editor/font" << QVariant(QStringLiteral("\x01,,x,-9,,"));
}

// Opens an indented line under one extreme setting, sends the keys that deal with indentation, and
// then checks the text, the layout and the stored value.
void TestHostileInput::extremeSettingsLeaveTheWindowUsable()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    const QString path = folder.filePath(QStringLiteral("indent.c"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("    body\n");
    }
    {
        QSettings seed(AppTestSupport::iniPath(), QSettings::IniFormat);
        seed.setValue(key, value);
        seed.setValue(QStringLiteral("session/openFiles"), QStringList(path));
    }
    ModalAnswerer answerer;
    MainWindow window;
    window.show();
    QPlainTextEdit *editor = AppTestSupport::currentEditor(window);
    QVERIFY(editor);
    editor->setFocus();
    // The keys start after "    body", so Return has an indentation of four spaces to work from.
    editor->moveCursor(QTextCursor::EndOfLine);
    for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Return, Qt::Key_Tab, Qt::Key_Backspace, Qt::Key_Return,
                        Qt::Key_Backtab}) {
        QTest::keyClick(editor, key);
    }
    QTest::keyClicks(editor, QStringLiteral("x"));
    // Paints at once instead of waiting for the event loop, so an extreme font or tab width is
    // actually used within this test.
    editor->viewport()->repaint();
    // Whatever the setting, no key may insert more than a sane indentation.
    QVERIFY2(editor->toPlainText().size() < 1000, qPrintable(editor->toPlainText().left(80)));
    QVERIFY(editor->toPlainText().contains(QStringLiteral("body")));
    QVERIFY(window.findChild<EditorPanel *>()->width() > 0);
    QCOMPARE(answerer.answered, 0);
    // The program bounds the values where it uses them and never rewrites them.
    const QVariant stored = QSettings(AppTestSupport::iniPath(), QSettings::IniFormat).value(key);
    // Fonts are compared as fonts. The other values are compared as text, because an ini file
    // holds text and a number may come back as a string.
    if (value.userType() == QMetaType::QFont)
        QCOMPARE(stored.value<QFont>(), value.value<QFont>());
    else
        QCOMPARE(stored.toString(), value.toString());
}

void TestHostileInput::hugeStoredSessionsStartNormally_data()
{
    QTest::addColumn<QStringList>("files");
    QStringList many;
    // None of these files is ever created; the number in the name just keeps the entries
    // different.
    for (int i = 0; i < 10000; ++i)
        many << folder.filePath(QStringLiteral("gone-%1.c").arg(i));
    QTest::newRow("10000 missing paths") << many;
    // One slash and a million letters make 1000001 characters.
    QTest::newRow("a path of a million characters")
        << QStringList(QStringLiteral("/") + QString(1000000, QLatin1Char('a')));
}

void TestHostileInput::hugeStoredSessionsStartNormally()
{
    QFETCH(QStringList, files);
    {
        QSettings seed(AppTestSupport::iniPath(), QSettings::IniFormat);
        seed.setValue(QStringLiteral("session/openFiles"), files);
        seed.setValue(QStringLiteral("session/activeFile"), files.last());
    }
    ModalAnswerer answerer;
    MainWindow window;
    window.show();
    // Missing files are dropped without a tab and without a dialog, so 10000 of them do not mean
    // 10000 messages.
    QCOMPARE(AppTestSupport::tabs(window)->count(), 0);
    QCOMPARE(answerer.answered, 0);
    QVERIFY(window.close());
    // Closing stores the session as it is now, so the dropped paths do not come back at the next
    // start.
    QCOMPARE(QSettings(AppTestSupport::iniPath(), QSettings::IniFormat)
                 .value("session/openFiles")
                 .toStringList(),
             QStringList());
}

QUELLTOR_TEST_MAIN(TestHostileInput)
#include "tst_hostileinput.moc"
