/*
 * Exercises the recovery copies of unsaved editor text: when they are written, what they hold, who
 * may read them and when they go. A typical test puts a fixture into a temporary folder, opens it
 * in a CodeEditor, hands the document to a RecoveryStore with watch(), types, and then waits for
 * the store's signals or turns a HandClock before it compares the files on disk. Copies of other
 * instances are forged with makeCopy(), and a new store's constructor is expected to have cleaned
 * them up when it returns. The fixtures are rebuilt around each run. Stores are mostly locals of
 * the tests, so they end before cleanup() deletes the editors they watch.
 */
#include "core/settings.h"
#include "editor/codeeditor.h"
#include "editor/recoveryclock.h"
#include "editor/recoverycopywriter.h"
#include "editor/recoverystore.h"

#include "editortestsupport.h"

#include <QDateTime>
#include <QDir>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

// A clock that moves only when the test turns it, and rings on the way where it was
// asked to.
class HandClock : public RecoveryClock
{
public:
    qint64 now() const override { return time; }
    // There is one ring at a time: a later call replaces the earlier one. A time already reached
    // does not ring here but in the next advance().
    void ringAt(qint64 at) override { ring = at; }
    // A negative ring time means that none is asked for; the loop in advance() tests for that.
    void stopRinging() override { ring = -1; }

    // The time jumps to its end before anything rings, so a slot of rang() reads the end time:
    // from 0 with a ring at 5, advance(10) rings once while now() gives 10. Tests that need exact
    // times therefore advance in small steps.
    void advance(qint64 ms)
    {
        time += ms;
        // A slot may ask for a further ring that is already due, and that one rings within the
        // same call. A slot that kept asking for a time already reached would keep this loop from
        // ending.
        while (ring >= 0 && ring <= time) {
            // Cleared before the signal: a slot may call ringAt(), and clearing afterwards would
            // wipe out its new request.
            ring = -1;
            emit rang();
        }
    }

private:
    // Milliseconds from an arbitrary zero, unrelated to the time of day.
    qint64 time = 0;
    // The time asked for, or -1 for none; 0 is a valid time to ring.
    qint64 ring = -1;
};

// Qt Test runs each private slot as a test, apart from init(), cleanup() and the _data() functions
// that fill the rows. The pointers below are valid only between init() and cleanup().
class TestRecoveryStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void copyFollowsThePauseNotTheKey();
    void typingPostponesTheCopy();
    void longestWaitCopiesWhileTypingGoesOn();
    void unsavedChangesEnd_data();
    void unsavedChangesEnd();
    void copiesArePrivate();
    void documentsThatCannotChangeGetNoCopy_data();
    void documentsThatCannotChangeGetNoCopy();
    void discardKeepsTheLatestText();
    void discardOfUnmodifiedDocumentKeepsNothing();
    void oldCopiesGoAtStartUp();
    void countLimitKeepsTheNewest();
    void closingLeavesEveryDueCopy();
    void copiesOfARunningInstanceStay();
    void killedInstanceLeavesNothingBehind();
    void failingFolderDisturbsNothing();
    void noDataFolderTouchesNoOtherFolder();
    void noHomeFolderMeansNoCopies_data();
    void noHomeFolderMeansNoCopies();
    void folderThatIsNotOursIsLeftAlone_data();
    void folderThatIsNotOursIsLeftAlone();
    void cleanUpRemovesOnlyItsOwnFiles();
    void failureIsSaidOnceUntilCopiesWorkAgain();
    void folderRemovedWhileRunningComesBack();
    void longNamesStillGetACopy_data();
    void longNamesStillGetACopy();

private:
    CodeEditor *openEditor(const QString &name, const QByteArray &bytes);
    // Only the path: nothing creates the folder here, and several tests check that the store has
    // not created it either.
    QString recoveryFolder() const { return dir->filePath(QStringLiteral("recovery")); }
    QStringList copiesIn(const QString &folder) const;
    static QString infoOf(const QString &copyPath);
    static bool setAge(const QString &path, qint64 seconds);
    bool makeCopy(const QString &folder, const QString &name, qint64 ageSeconds);

    QTemporaryDir *dir = nullptr;
    Settings *settings = nullptr;
    ModalAnswerer *answerer = nullptr;
    // Owns what openEditor() returns; a test that deletes the editors itself has to clear the list
    // as well.
    QList<CodeEditor *> editors;
};

// Runs before each test function and again before each row of its data, so no copy or setting
// object is carried from one to the next.
void TestRecoveryStore::init()
{
    dir = new QTemporaryDir;
    settings = new Settings;
    answerer = new ModalAnswerer;
}

// Runs after a failed check too, which leaves the test function early; that is why the editors are
// freed here and not at the end of the tests.
void TestRecoveryStore::cleanup()
{
    // The editors go first, as they were built with a pointer to the settings and their files lie
    // in the temporary folder.
    qDeleteAll(editors);
    // The test object lives through all tests, so pointers left in the list would be deleted a
    // second time after the next one.
    editors.clear();
    delete answerer;
    delete settings;
    // Deleting the QTemporaryDir removes the folder with all that the test left in it.
    delete dir;
}

// Leaves the caret at the end of the text, so that typed keys are appended: "first\n" and the keys
// "typed" give "first\ntyped". The editor belongs to the list, not to the caller.
CodeEditor *TestRecoveryStore::openEditor(const QString &name, const QByteArray &bytes)
{
    const QString path = dir->filePath(name);
    // QVERIFY leaves its function with a plain return, which a function with a result cannot have,
    // so a fixture that cannot be written ends the whole run.
    if (!writeBytes(path, bytes))
        qFatal("cannot write the fixture %s", qPrintable(path));
    auto *editor = new CodeEditor(settings);
    editors.append(editor);
    editor->loadFile(path);
    editor->show();
    editor->moveCursor(QTextCursor::End);
    return editor;
}

// Takes whatever is neither an info nor a lock for a copy, hidden files included, so a
// half-written file or one of the user's own would show up in the counts. A folder that does not
// exist gives an empty list.
QStringList TestRecoveryStore::copiesIn(const QString &folder) const
{
    QStringList copies = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    copies.removeIf([](const QString &name) {
        return name.endsWith(QLatin1String(".info")) || name.endsWith(QLatin1String(".lock"));
    });
    return copies;
}

// The info shares the part of the name before the first underscore: "0badcafe-1_old.txt" belongs
// to "0badcafe-1.info". Later underscores are part of the document's name and must not move the
// cut.
QString TestRecoveryStore::infoOf(const QString &copyPath)
{
    const QFileInfo copy(copyPath);
    const QString stem = copy.fileName().left(copy.fileName().indexOf(QLatin1Char('_')));
    return copy.dir().filePath(stem + QStringLiteral(".info"));
}

// Moves only the modification time, and that is enough to make a copy count as old.
bool TestRecoveryStore::setAge(const QString &path, qint64 seconds)
{
    // The time can only be set on an open file, and ReadWrite opens it without emptying it;
    // WriteOnly alone would truncate the copy.
    QFile file(path);
    return file.open(QIODevice::ReadWrite)
        && file.setFileTime(QDateTime::currentDateTime().addSecs(-seconds),
                            QFileDevice::FileModificationTime);
}

// A copy as another instance leaves it, with its info, `ageSeconds` old.
bool TestRecoveryStore::makeCopy(const QString &folder, const QString &name, qint64 ageSeconds)
{
    // The steps below stop at the first that fails. The age comes last, because writing the copy
    // afterwards would make it new again; the info keeps the current time, so only the copy itself
    // is old.
    const QString copy = QDir(folder).filePath(name);
    return QDir().mkpath(folder) && writeBytes(copy, "text of " + name.toUtf8())
        && writeBytes(infoOf(copy), "Zeit: -\nDatei: (keine)\n") && setAge(copy, ageSeconds);
}

// Follows one copy from the key to the file: first that typing alone writes nothing, then the
// path, the text and the info next to it.
void TestRecoveryStore::copyFollowsThePauseNotTheKey()
{
    CodeEditor *editor = openEditor(QStringLiteral("notes.txt"), "first\n");
    RecoveryStore store(recoveryFolder());
    store.setPauseInterval(0);
    // The function passed last tells the store whether the document can be edited; here it can.
    store.watch(editor->document(), editor->filePath, [] { return true; });
    // The spy has to exist before the keys are sent, since it records only what is emitted after
    // its construction.
    QSignalSpy written(&store, &RecoveryStore::copyWritten);

    QTest::keyClicks(editor, QStringLiteral("typed"));
    // Even with no pause at all the key itself writes nothing; the copy waits
    // for the event loop.
    QCOMPARE(written.size(), 0);
    QVERIFY(!QFile::exists(recoveryFolder()));

    // wait() runs the event loop and counts only signals that arrive during the call, so it also
    // proves that the copy came after the checks above.
    QVERIFY(written.wait());
    const QString copy = written.first().first().toString();
    QCOMPARE(copy, store.copyPath(editor->document()));
    QVERIFY(copy.startsWith(recoveryFolder() + QLatin1Char('/')));
    QVERIFY(copy.endsWith(QLatin1String("_notes.txt")));
    QCOMPARE(readBytes(copy), QByteArray("first\ntyped"));
    // The document's own file keeps the saved text; only the copy has the typed characters.
    QCOMPARE(readBytes(editor->filePath), QByteArray("first\n"));

    // Two lines, each ended by a line feed, split into three parts, the last one empty.
    const QStringList info = QString::fromUtf8(readBytes(infoOf(copy))).split(QLatin1Char('\n'));
    QCOMPARE(info.size(), 3);
    QCOMPARE(info.at(1), QStringLiteral("Datei: ") + editor->filePath);
    QVERIFY(info.at(0).startsWith(QLatin1String("Zeit: ")));
    // "Zeit: " is six characters long; the rest of the line is the time in ISO format.
    const QDateTime time = QDateTime::fromString(info.at(0).mid(6), Qt::ISODate);
    // A minute of tolerance covers a slow machine and the seconds that the ISO format cuts off.
    QVERIFY2(time.isValid() && qAbs(time.secsTo(QDateTime::currentDateTime())) < 60,
             qPrintable(info.at(0)));

    // Nothing of this goes near the settings file.
    QVERIFY(!QFile::exists(storedSettings().fileName()));
}

// Keys 10 ms apart, far less than the pause: the only copy comes when the pause
// after the last key is over, and holds all of them.
void TestRecoveryStore::typingPostponesTheCopy()
{
    // The fixture is empty, so the copy has to equal the keys exactly.
    CodeEditor *editor = openEditor(QStringLiteral("a.txt"), "");
    HandClock clock;
    RecoveryStore::Options options;
    options.clock = &clock;
    options.pauseMs = 1000;
    // Far beyond the typing, so that the longest wait cannot be what brings the copy.
    options.longestWaitMs = 60000;
    RecoveryStore store(recoveryFolder(), options);
    store.watch(editor->document(), editor->filePath, [] { return true; });
    QSignalSpy written(&store, &RecoveryStore::copyWritten);

    const QString keys = QStringLiteral("abcdefghijklmnopqrst");
    for (const QChar key : keys) {
        QTest::keyClick(editor, key.toLatin1());
        // The clock moves after the key: key number i, counted from 0, falls at 10 * i ms, and the
        // loop ends at 200 ms.
        clock.advance(10);
        QCOMPARE(written.size(), 0);
    }
    // The last key came at 190 ms; its pause ends at 1190 ms.
    clock.advance(1189 - 200);
    // The clock stands at 200 + 989 = 1189 ms, one short of the end of the pause.
    QCOMPARE(written.size(), 0);
    clock.advance(1);
    QCOMPARE(written.size(), 1);
    QCOMPARE(readBytes(written.first().first().toString()), keys.toUtf8());
    // Goes past 60000 ms, where the longest wait counted from the first key would have ended: the
    // copy settled that too, and an unchanged text gets no second one.
    clock.advance(60000);
    QCOMPARE(written.size(), 1);
}

// The pause never comes, but every 100 ms of typing the changes get their copy.
void TestRecoveryStore::longestWaitCopiesWhileTypingGoesOn()
{
    // Sets the limits the other way round from the test before: a pause of an hour that typing
    // cannot reach, and a longest wait of 100 ms.
    CodeEditor *editor = openEditor(QStringLiteral("a.txt"), "");
    HandClock clock;
    RecoveryStore::Options options;
    options.clock = &clock;
    options.pauseMs = 3600 * 1000;
    options.longestWaitMs = 100;
    RecoveryStore store(recoveryFolder(), options);
    store.watch(editor->document(), editor->filePath, [] { return true; });
    QByteArrayList copied;
    // The file is read while the signal is being delivered; read after the loop, it would show
    // only what is on disk by then.
    connect(&store, &RecoveryStore::copyWritten, this,
            [&copied](const QString &copy) { copied << readBytes(copy); });

    // The last five keys fall at 200 to 240 ms, and the clock stops at 250 ms, before their wait
    // would end at 300 ms. That is why 25 keys give two copies and not three.
    for (int typed = 0; typed < 25; ++typed) {
        QTest::keyClick(editor, Qt::Key_X);
        clock.advance(10);
    }
    // Keys at 0 to 90 ms, copied at 100 ms; keys at 100 to 190 ms, copied at 200 ms.
    QCOMPARE(copied, QByteArrayList({QByteArray(10, 'x'), QByteArray(20, 'x')}));
}

void TestRecoveryStore::unsavedChangesEnd_data()
{
    QTest::addColumn<bool>("byUndo");
    QTest::newRow("saved") << false;
    QTest::newRow("undone back to the saved text") << true;
}

// A copy is worth keeping only while the document differs from its file. Saving and undoing both
// end that, and both have to remove the copy and its info.
void TestRecoveryStore::unsavedChangesEnd()
{
    QFETCH(bool, byUndo);
    CodeEditor *editor = openEditor(QStringLiteral("main.cpp"), "int main() {}\n");
    RecoveryStore store(recoveryFolder());
    store.setPauseInterval(0);
    store.watch(editor->document(), editor->filePath, [] { return true; });
    QSignalSpy written(&store, &RecoveryStore::copyWritten);

    QTest::keyClicks(editor, QStringLiteral("// later"));
    QVERIFY(written.wait());
    const QString copy = written.first().first().toString();
    QVERIFY(QFile::exists(copy));
    QVERIFY(QFile::exists(infoOf(copy)));

    if (byUndo) {
        // How many undo steps the typed characters form is up to the document, so this goes on
        // until it counts as unmodified.
        while (editor->document()->isModified())
            editor->undo();
        QCOMPARE(readBytes(editor->filePath), QByteArray("int main() {}\n"));
    } else {
        QVERIFY(editor->saveFile(editor->filePath));
        QCOMPARE(readBytes(editor->filePath), QByteArray("int main() {}\n// later"));
    }
    // Checked without running the event loop: the files must be gone by the time saveFile() or the
    // last undo() returns.
    QVERIFY(!QFile::exists(copy));
    QVERIFY(!QFile::exists(infoOf(copy)));

    // A new change after that gets its copy again.
    QTest::keyClick(editor, Qt::Key_Z);
    // The store still watches the document after its copy was removed. The first copy's signal is
    // already in the spy, so the new one is read with last().
    QVERIFY(written.wait());
    QVERIFY(readBytes(written.last().first().toString()).endsWith('z'));
}

// Checks the access rights in a folder that was there before and in one that the store has to make
// itself.
void TestRecoveryStore::copiesArePrivate()
{
    // A folder that exists with wider rights is narrowed before a copy goes in.
    QVERIFY(QDir().mkpath(recoveryFolder()));
    // These flags add up to 0755: others may list the folder and enter it.
    QVERIFY(QFile::setPermissions(recoveryFolder(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                      | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                      | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                      | QFileDevice::ExeOther));
    // Neither "data" nor "recovery" below it exists, so the store has to make both levels.
    const QString fresh = dir->filePath(QStringLiteral("data/recovery"));
    for (const QString &folder : {recoveryFolder(), fresh}) {
        CodeEditor *editor = openEditor(QStringLiteral("secret.txt"), "password\n");
        RecoveryStore store(folder);
        store.setPauseInterval(0);
        store.watch(editor->document(), editor->filePath, [] { return true; });
        QSignalSpy written(&store, &RecoveryStore::copyWritten);
        QTest::keyClick(editor, Qt::Key_X);
        QVERIFY(written.wait());

        const QString copy = written.first().first().toString();
        for (const QString &path : {folder, copy, infoOf(copy)}) {
            struct stat status;
            // Asks the system directly, which also shows the setuid, setgid and sticky bits; the
            // mask 07777 leaves out only the file type.
            QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
            // The folder needs the execute bit so that its owner can enter it; the copy and the
            // info get read and write for the owner and nothing for anyone else.
            const int expected = path == folder ? 0700 : 0600;
            QVERIFY2(
                (status.st_mode & 07777) == mode_t(expected),
                qPrintable(QStringLiteral("%1: %2").arg(path).arg(status.st_mode & 07777, 0, 8)));
        }
    }
}

void TestRecoveryStore::documentsThatCannotChangeGetNoCopy_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("readOnly");
    // 0xE9 starts a sequence of three bytes in UTF-8, but a line feed follows. The editor is
    // expected to lock such a file by itself, hence false for the flag that makes the test do it.
    QTest::newRow("invalid UTF-8") << QByteArray("caf\xe9\n") << false;
    QTest::newRow("read-only") << QByteArray("plain\n") << true;
}

// One store watches a locked and an ordinary document. The copy of the ordinary one shows that the
// pauses are over, so that the absence of the other means something.
void TestRecoveryStore::documentsThatCannotChangeGetNoCopy()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, readOnly);
    CodeEditor *locked = openEditor(QStringLiteral("locked.txt"), bytes);
    if (readOnly)
        locked->setReadOnly(true);
    QVERIFY(locked->isReadOnly());
    CodeEditor *plain = openEditor(QStringLiteral("plain.txt"), "plain\n");

    RecoveryStore store(recoveryFolder());
    store.setPauseInterval(0);
    // The function reads the editor's state at the time it is called. It holds a bare pointer,
    // which works because the store ends with this test function and the editors only in
    // cleanup().
    store.watch(locked->document(), locked->filePath, [locked] { return !locked->isReadOnly(); });
    store.watch(plain->document(), plain->filePath, [plain] { return !plain->isReadOnly(); });
    QSignalSpy written(&store, &RecoveryStore::copyWritten);

    // A read-only editor drops the key, so the document does not even become modified.
    QTest::keyClick(locked, Qt::Key_X);
    QVERIFY(!locked->document()->isModified());
    // Not through the keys, but changed all the same: still no copy.
    QTextCursor(locked->document()).insertText(QStringLiteral("forced"));
    // The document now has unsaved changes, so only the function given to watch() can be what
    // keeps the copy away.
    QVERIFY(locked->document()->isModified());
    QTest::keyClick(plain, Qt::Key_X);
    QVERIFY(written.wait());
    // Both pauses ended in the same turn of the event loop.
    QTRY_COMPARE(written.size(), 1);
    // The single copy belongs to the ordinary document.
    QCOMPARE(written.first().first().toString(), store.copyPath(plain->document()));
    QCOMPARE(copiesIn(recoveryFolder()).size(), 1);
    // discard() follows the same rule: it returns no path for the locked document, and the copy of
    // the other one stays.
    QCOMPARE(store.discard(locked->document()), QString());
    QCOMPARE(copiesIn(recoveryFolder()).size(), 1);
}

// Closing without saving must not lose what was typed since the last copy, so discard() writes the
// current text at once and returns where it is.
void TestRecoveryStore::discardKeepsTheLatestText()
{
    CodeEditor *editor = openEditor(QStringLiteral("draft.txt"), "draft\n");
    RecoveryStore store(recoveryFolder());
    // With a pause of an hour no copy can exist yet; the one found below was written by discard().
    store.setPauseInterval(3600 * 1000);
    store.watch(editor->document(), editor->filePath, [] { return true; });
    QTest::keyClicks(editor, QStringLiteral("unsaved"));

    const QString copy = store.discard(editor->document());
    QVERIFY(!copy.isEmpty());
    QCOMPARE(readBytes(copy), QByteArray("draft\nunsaved"));
    QVERIFY(QFile::exists(infoOf(copy)));
    // The document is no longer watched, so it has no copy path any more, although the file is
    // still there.
    QCOMPARE(store.copyPath(editor->document()), QString());
    // Saving after the discard is no business of the store: the copy stays.
    QVERIFY(editor->saveFile(editor->filePath));
    QVERIFY(QFile::exists(copy));
}

// Without unsaved changes there is nothing to keep: no path comes back, and not even the folder is
// made.
void TestRecoveryStore::discardOfUnmodifiedDocumentKeepsNothing()
{
    CodeEditor *editor = openEditor(QStringLiteral("clean.txt"), "clean\n");
    RecoveryStore store(recoveryFolder());
    store.watch(editor->document(), editor->filePath, [] { return true; });
    QCOMPARE(store.discard(editor->document()), QString());
    QVERIFY(!QFile::exists(recoveryFolder()));
}

// The copies of 13 and 15 days lie on either side of the age limit: the younger stays and the
// older goes.
void TestRecoveryStore::oldCopiesGoAtStartUp()
{
    const qint64 day = 24 * 3600;
    QVERIFY(makeCopy(recoveryFolder(), QStringLiteral("0badcafe-1_old.txt"), 15 * day));
    QVERIFY(makeCopy(recoveryFolder(), QStringLiteral("0badcafe-2_recent.txt"), 13 * day));
    QVERIFY(writeBytes(QDir(recoveryFolder()).filePath(QStringLiteral("notes of mine")), "x"));

    // The clean-up is part of the constructor, so its result can be checked right after this line.
    RecoveryStore store(recoveryFolder());
    QCOMPARE(
        copiesIn(recoveryFolder()),
        QStringList({QStringLiteral("0badcafe-2_recent.txt"), QStringLiteral("notes of mine")}));
    // The info goes with its copy although its own modification time is current.
    QVERIFY(!QFile::exists(QDir(recoveryFolder()).filePath(QStringLiteral("0badcafe-1.info"))));
    QVERIFY(QFile::exists(QDir(recoveryFolder()).filePath(QStringLiteral("0badcafe-2.info"))));
}

void TestRecoveryStore::countLimitKeepsTheNewest()
{
    // Twenty copies more than the limit allows, so the store has to remove numbers maxCopies + 1
    // to maxCopies + 20, the oldest.
    const int made = RecoveryStore::maxCopies + 20;
    for (int i = 1; i <= made; ++i) {
        // Copy i is i minutes old.
        QVERIFY(makeCopy(recoveryFolder(), QStringLiteral("0badcafe-%1_f.txt").arg(i), i * 60));
    }
    {
        RecoveryStore store(recoveryFolder());
        QStringList expected;
        for (int i = 1; i <= RecoveryStore::maxCopies; ++i)
            expected << QStringLiteral("0badcafe-%1_f.txt").arg(i);
        QStringList left = copiesIn(recoveryFolder());
        // The names were built in the order of their numbers, but as text "0badcafe-10" comes
        // before "0badcafe-2_"; both lists are sorted alike before they are compared.
        expected.sort();
        left.sort();
        QCOMPARE(left, expected);
        QVERIFY(!QFile::exists(
            QDir(recoveryFolder()).filePath(QStringLiteral("0badcafe-%1.info").arg(made))));

        // A new copy while running makes room for itself the same way.
        CodeEditor *editor = openEditor(QStringLiteral("new.txt"), "");
        store.setPauseInterval(0);
        store.watch(editor->document(), editor->filePath, [] { return true; });
        QSignalSpy written(&store, &RecoveryStore::copyWritten);
        QTest::keyClick(editor, Qt::Key_N);
        QVERIFY(written.wait());
        left = copiesIn(recoveryFolder());
        // The limit counts the new copy as well, so one more old copy had to go: number maxCopies,
        // the oldest that was left.
        QCOMPARE(left.size(), RecoveryStore::maxCopies);
        QVERIFY(left.contains(QFileInfo(written.first().first().toString()).fileName()));
        QVERIFY(!left.contains(QStringLiteral("0badcafe-%1_f.txt").arg(RecoveryStore::maxCopies)));
    }
}

// Closing writes the due copies after the documents are gone: the texts are
// taken before discardAll() returns (from the document or from what followed its
// changes), the files follow on workers, and the count limit is kept once they
// are all there.
void TestRecoveryStore::closingLeavesEveryDueCopy()
{
    // Fills the folder up to the limit, so that each further copy pushes an old one out.
    for (int i = 1; i <= RecoveryStore::maxCopies; ++i)
        QVERIFY(makeCopy(recoveryFolder(), QStringLiteral("0badcafe-%1_f.txt").arg(i), i * 60));
    // Lives outside the store and is declared before it, because it has to finish the files after
    // the store is gone.
    RecoveryCopyWriter copyWriter;
    RecoveryStore::Options options;
    options.copyWriter = &copyWriter;
    auto store = std::make_unique<RecoveryStore>(recoveryFolder(), options);
    store->setPauseInterval(0);
    // This document already has a current copy before the closing, which has to survive
    // discardAll() unchanged.
    CodeEditor *copied = openEditor(QStringLiteral("copied.txt"), "copied\n");
    store->watch(copied->document(), copied->filePath, [] { return true; });
    QSignalSpy written(store.get(), &RecoveryStore::copyWritten);
    QTest::keyClick(copied, Qt::Key_C);
    QVERIFY(written.wait());
    const QString earlier = written.first().first().toString();

    // From here on nothing is copied by the pause, so the changes below are still due when
    // discardAll() runs.
    store->setPauseInterval(3600 * 1000);
    QStringList expected;
    for (int i = 0; i < 6; ++i) {
        const QString name = QStringLiteral("due%1.txt").arg(i);
        // The sizes grow from an empty file to 100000 lines, or 500000 bytes, so the copies take
        // different times to write.
        CodeEditor *editor = openEditor(name, QByteArray("line\n").repeated(20000 * i));
        store->watch(editor->document(), editor->filePath, [] { return true; });
        QTest::keyClicks(editor, name);
        expected << QString::fromUtf8(QByteArray("line\n").repeated(20000 * i)) + name;
    }
    // Too large a change to follow apart: this one is read from its document.
    CodeEditor *pasted = openEditor(QStringLiteral("due-pasted.txt"), "");
    store->watch(pasted->document(), pasted->filePath, [] { return true; });
    // 6 * 20000 = 120000 characters arrive as one change.
    const QString large = QStringLiteral("paste ").repeated(20000);
    pasted->textCursor().insertText(large);
    expected << large;
    CodeEditor *clean = openEditor(QStringLiteral("clean.txt"), "clean\n");
    store->watch(clean->document(), clean->filePath, [] { return true; });

    // The order is the point of the test: the texts are taken here, then the documents and the
    // store disappear, and only then are the files waited for.
    store->discardAll();
    qDeleteAll(editors);
    editors.clear();
    store.reset();
    // Without this the folder would be read while workers may still be writing to it.
    copyWriter.waitForCopies();

    QStringList texts;
    const QStringList copies = copiesIn(recoveryFolder());
    for (const QString &name : copies) {
        // A copy's name has the document's name after an underscore, so this finds the seven due
        // documents, including the pasted one.
        if (name.contains(QLatin1String("_due"))) {
            const QString copy = QDir(recoveryFolder()).filePath(name);
            texts << QString::fromUtf8(readBytes(copy));
            QVERIFY(readBytes(infoOf(copy)).contains("\nDatei: "));
        }
    }
    // The folder lists the copies by file name and not in the order of the documents, so the texts
    // are compared as sorted lists.
    texts.sort();
    expected.sort();
    QCOMPARE(texts, expected);
    QCOMPARE(readBytes(earlier), QByteArray("copied\nc"));
    // Seven due copies and the earlier one make eight new ones, and the same number of old copies
    // had to make way.
    QCOMPARE(copies.size(), RecoveryStore::maxCopies);
    QVERIFY(!copies.contains(QStringLiteral("0badcafe-%1_f.txt").arg(RecoveryStore::maxCopies)));
    // Neither a lock nor a hidden, half-written file may be left once the store and the writer are
    // done.
    QCOMPARE(QDir(recoveryFolder())
                 .entryList({QStringLiteral("*.lock"), QStringLiteral(".*")},
                            QDir::Files | QDir::Hidden),
             QStringList());
}

void TestRecoveryStore::copiesOfARunningInstanceStay()
{
    CodeEditor *editor = openEditor(QStringLiteral("open.txt"), "");
    // Held by pointer, so that this instance can be ended in the middle of the test. Two stores in
    // one process stand for two running programs.
    auto running = std::make_unique<RecoveryStore>(recoveryFolder());
    running->setPauseInterval(0);
    running->watch(editor->document(), editor->filePath, [] { return true; });
    QSignalSpy written(running.get(), &RecoveryStore::copyWritten);
    QTest::keyClick(editor, Qt::Key_O);
    QVERIFY(written.wait());
    const QString copy = written.first().first().toString();
    // Older than the age limit and older than every other copy.
    QVERIFY(setAge(copy, 20 * 24 * 3600));
    // These belong to an instance without a lock file, which counts as ended. With the running
    // one's copy there are maxCopies + 6, so six have to go.
    for (int i = 1; i <= RecoveryStore::maxCopies + 5; ++i)
        QVERIFY(makeCopy(recoveryFolder(), QStringLiteral("0badcafe-%1_f.txt").arg(i), i));

    {
        RecoveryStore other(recoveryFolder());
        QVERIFY(QFile::exists(copy));
        QVERIFY(QFile::exists(infoOf(copy)));
        // The limit still holds: the oldest of the ended instance went instead.
        QCOMPARE(copiesIn(recoveryFolder()).size(), RecoveryStore::maxCopies);
    }

    // Once that instance has ended, the same copy goes at the next start.
    running.reset();
    // The end of a store removes nothing by itself: a copy that was not discarded stays for the
    // next start.
    QVERIFY(QFile::exists(copy));
    // Without a running owner the copy is judged by its age of 20 days and removed. The others are
    // within both limits, which leaves one less than the maximum.
    RecoveryStore later(recoveryFolder());
    QVERIFY(!QFile::exists(copy));
    QVERIFY(!QFile::exists(infoOf(copy)));
    QCOMPARE(copiesIn(recoveryFolder()).size(), RecoveryStore::maxCopies - 1);
}

// A killed instance leaves its lock file, with the number of a process that is
// gone, and may leave a half-written copy or an info without its copy.
void TestRecoveryStore::killedInstanceLeavesNothingBehind()
{
    QVERIFY(QDir().mkpath(recoveryFolder()));
    const QDir folder(recoveryFolder());
    const QString lockPath = folder.filePath(QStringLiteral("0badcafe.lock"));
    QByteArray lockContents;
    {
        // A real lock is taken to get contents in QLockFile's own format. They are read while it
        // is held, because its destructor removes the file.
        QLockFile lock(lockPath);
        QVERIFY(lock.tryLock(0));
        lockContents = readBytes(lockPath);
    }
    // Starts a process that ends at once, to get a process number that really existed and is free
    // again.
    QProcess gone;
    gone.start(QStringLiteral("true"), QStringList());
    QVERIFY(gone.waitForStarted());
    // Asked before waitForFinished(), as processId() gives 0 once the process has ended.
    const qint64 deadPid = gone.processId();
    QVERIFY(gone.waitForFinished());
    // The process number is the first line of a lock file. Only that line is replaced; the rest,
    // from the first line feed on, stays as QLockFile wrote it.
    lockContents = QByteArray::number(deadPid) + lockContents.mid(lockContents.indexOf('\n'));
    QVERIFY(writeBytes(lockPath, lockContents));

    QVERIFY(makeCopy(recoveryFolder(), QStringLiteral("0badcafe-1_old.txt"), 20 * 24 * 3600));
    QVERIFY(makeCopy(recoveryFolder(), QStringLiteral("0badcafe-2_kept.txt"), 60));
    QVERIFY(writeBytes(folder.filePath(QStringLiteral("0badcafe-3.info")), "Zeit: -\n"));
    // The leading dot and the instance's name mark a copy that was still being written when the
    // program died.
    QVERIFY(writeBytes(folder.filePath(QStringLiteral(".0badcafe-Ab12Cd")), "half"));

    RecoveryStore store(recoveryFolder());
    // Only the recent copy and its info are left. The list has no lock of the new store either,
    // since it has not written a copy yet.
    QCOMPARE(
        folder.entryList(QDir::Files | QDir::Hidden, QDir::Name),
        QStringList({QStringLiteral("0badcafe-2.info"), QStringLiteral("0badcafe-2_kept.txt")}));
}

// Copies that cannot be written must not get in the way: the text stays as typed, no dialog
// appears, and saving works.
void TestRecoveryStore::failingFolderDisturbsNothing()
{
    // A file where the folder should be: no copy can be written, also as root.
    QVERIFY(writeBytes(recoveryFolder(), "in the way"));
    CodeEditor *editor = openEditor(QStringLiteral("work.txt"), "work\n");
    RecoveryStore store(recoveryFolder());
    store.setPauseInterval(0);
    // A short longest wait keeps the test quick.
    store.setLongestWait(50);
    store.watch(editor->document(), editor->filePath, [] { return true; });
    QSignalSpy written(&store, &RecoveryStore::copyWritten);
    QSignalSpy failed(&store, &RecoveryStore::copyFailed);

    QTest::keyClicks(editor, QStringLiteral("more"));
    QVERIFY(failed.wait());
    QTest::keyClicks(editor, QStringLiteral(" and more"));
    QTRY_VERIFY(failed.size() >= 2);
    QCOMPARE(editor->toPlainText(), QStringLiteral("work\nmore and more"));
    QCOMPARE(answerer->answered, 0);
    QCOMPARE(written.size(), 0);

    // Once the folder can be made, the copy follows without another key.
    QVERIFY(QFile::remove(recoveryFolder()));
    // No key is sent after the obstacle is gone, so the store must have tried again by itself.
    QVERIFY(written.wait());
    QCOMPARE(readBytes(written.first().first().toString()), QByteArray("work\nmore and more"));

    // Saving works throughout and takes the copy away.
    QVERIFY(editor->saveFile(editor->filePath));
    QCOMPARE(readBytes(editor->filePath), QByteArray("work\nmore and more"));
    // Saving ends the unsaved changes, so the copy written after all those failures goes as well.
    QVERIFY(!QFile::exists(written.first().first().toString()));
    QCOMPARE(answerer->answered, 0);
}

// Without a home there is no data folder; the working folder is not one.
void TestRecoveryStore::noDataFolderTouchesNoOtherFolder()
{
    // Kept to be put back below, because the working folder belongs to the whole process and the
    // temporary one is removed after the test.
    const QString working = QDir::currentPath();
    const QString folder = dir->filePath(QStringLiteral("working"));
    // An old copy is the bait: QDir takes an empty path for the working folder, so a store that
    // did not check for it would clean up there and remove this file.
    QVERIFY(makeCopy(folder, QStringLiteral("0badcafe-1_old.txt"), 20 * 24 * 3600));
    QVERIFY(QDir::setCurrent(folder));
    CodeEditor *editor = openEditor(QStringLiteral("a.txt"), "");
    {
        // The braces are needed: with round brackets this line would declare a function that
        // returns a RecoveryStore.
        RecoveryStore store {QString()};
        store.setPauseInterval(0);
        store.watch(editor->document(), editor->filePath, [] { return true; });
        QSignalSpy failed(&store, &RecoveryStore::copyFailed);
        QTest::keyClick(editor, Qt::Key_A);
        QVERIFY(failed.wait());
        // The document has unsaved changes, but there is no place to keep them, so no path comes
        // back.
        QCOMPARE(store.discard(editor->document()), QString());
    }
    // Put back before the comparison, which would leave the function if it failed.
    QVERIFY(QDir::setCurrent(working));
    // The old copy and its info are still there, and nothing was added, not even a lock.
    QCOMPARE(
        QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
        QStringList({QStringLiteral("0badcafe-1.info"), QStringLiteral("0badcafe-1_old.txt")}));
}

void TestRecoveryStore::noHomeFolderMeansNoCopies_data()
{
    // Both folders are given relative to the test's temporary folder; an empty value stands for a
    // variable that is not set.
    QTest::addColumn<QByteArray>("home");
    QTest::addColumn<QByteArray>("dataHome");
    // Decides two things: whether copies are expected, and whether the data folder is passed as an
    // absolute path.
    QTest::addColumn<bool>("copies");
    QTest::newRow("neither") << QByteArray() << QByteArray() << false;
    QTest::newRow("a data folder that is no absolute path")
        << QByteArray() << QByteArray("data") << false;
    QTest::newRow("a home folder") << QByteArray("home") << QByteArray() << true;
    QTest::newRow("a data folder") << QByteArray() << QByteArray("data") << true;
}

namespace {

// Keeps "not set" apart from "set but empty", which qgetenv() alone cannot do, as it returns an
// empty array for both.
std::optional<QByteArray> environmentVariable(const char *name)
{
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    return qgetenv(name);
}

void restoreEnvironmentVariable(const char *name, const std::optional<QByteArray> &value)
{
    if (value)
        qputenv(name, *value);
    else
        qunsetenv(name);
}

} // namespace

// Without either, Qt's data folder is in the root folder, which is nobody's own.
void TestRecoveryStore::noHomeFolderMeansNoCopies()
{
    QFETCH(QByteArray, home);
    QFETCH(QByteArray, dataHome);
    QFETCH(bool, copies);
    const std::optional<QByteArray> savedHome = environmentVariable("HOME");
    const std::optional<QByteArray> savedDataHome = environmentVariable("XDG_DATA_HOME");
    // Unsets the variable for an empty value. Otherwise it passes the path inside the temporary
    // folder, or with `absolute` false the bare value, so that "data" stays a relative path.
    const auto setOrUnset = [this](const char *name, const QByteArray &value, bool absolute) {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name,
                    absolute ? QFile::encodeName(dir->filePath(QString::fromUtf8(value))) : value);
    };
    setOrUnset("HOME", home, true);
    // The rows that expect no copies pass the data folder as it is; a relative path there is to be
    // ignored under the XDG rules.
    setOrUnset("XDG_DATA_HOME", dataHome, copies);
    // The variables are read during this call, so they can be restored right after it and before
    // any check can leave the function.
    const QString folder = RecoveryStore::defaultFolder();
    // Put back as it was: a variable that was not set must not come back set and empty.
    restoreEnvironmentVariable("HOME", savedHome);
    restoreEnvironmentVariable("XDG_DATA_HOME", savedDataHome);

    QCOMPARE(folder.isEmpty(), !copies);
    if (copies) {
        // In these rows the folder has to lie in the temporary folder; no store is started, so
        // nothing is written.
        QVERIFY2(folder.startsWith(dir->path() + QLatin1Char('/')), qPrintable(folder));
        return;
    }
    CodeEditor *editor = openEditor(QStringLiteral("a.txt"), "");
    RecoveryStore store(folder);
    store.setPauseInterval(0);
    store.watch(editor->document(), editor->filePath, [] { return true; });
    QSignalSpy stopped(&store, &RecoveryStore::copiesStopped);
    QTest::keyClick(editor, Qt::Key_A);
    QVERIFY(stopped.wait());
    // The signal carries the reason as its first argument; the spy stores it as a QVariant, from
    // which it is taken back as the enum.
    QCOMPARE(stopped.first().first().value<RecoveryStore::Problem>(),
             RecoveryStore::Problem::NoFolder);
    QCOMPARE(store.discard(editor->document()), QString());
    // The failed discard() met the same problem but did not announce it a second time.
    QCOMPARE(stopped.size(), 1);
}

void TestRecoveryStore::folderThatIsNotOursIsLeftAlone_data()
{
    QTest::addColumn<bool>("link");
    QTest::newRow("a symbolic link to a folder open to all") << true;
    QTest::newRow("a folder of another user") << false;
}

// Copies there could be read or replaced by others, and narrowing the folder would shut
// its owner out: nothing is written, narrowed or cleaned up there.
void TestRecoveryStore::folderThatIsNotOursIsLeftAlone()
{
    // Both rows lead the store to a folder it must refuse. One puts a link in its place, the other
    // gives the folder itself to another user.
    QFETCH(bool, link);
    const QString target = link ? dir->filePath(QStringLiteral("shared")) : recoveryFolder();
    // 01777 is the mode of a shared temporary folder, sticky bit included. With 0777 anyone could
    // write into the other user's folder, so missing rights cannot be why the store keeps out.
    const mode_t mode = link ? 01777 : 0777;
    // The names follow the pattern of the store's own copies, infos and half-written files, and
    // their age is past the limit. A clean-up in this folder would take them.
    const QStringList others
        = {QStringLiteral("0000abcd-1_report.c"), QStringLiteral("0000abcd-1.info"),
           QStringLiteral(".0000abcd-notes")};
    QVERIFY(QDir().mkpath(target));
    for (const QString &name : others) {
        const QString path = QDir(target).filePath(name);
        QVERIFY(writeBytes(path, "theirs"));
        QVERIFY(setAge(path, 20 * 24 * 3600));
    }
    // Set separately, because the mode of a new folder is reduced by the umask.
    QCOMPARE(::chmod(QFile::encodeName(target).constData(), mode), 0);
    if (link) {
        QVERIFY(QFile::link(target, recoveryFolder()));
    } else {
        if (::geteuid() != 0)
            QSKIP("only root can give a folder to another user");
        // The folder and its files belong to "nobody".
        QStringList paths = {target};
        for (const QString &name : others)
            paths << QDir(target).filePath(name);
        for (const QString &path : std::as_const(paths))
            QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    }

    CodeEditor *editor = openEditor(QStringLiteral("mine.txt"), "");
    {
        // The store ends with this block, so the listing below also covers what it does on its way
        // out.
        RecoveryStore store(recoveryFolder());
        store.setPauseInterval(0);
        store.watch(editor->document(), editor->filePath, [] { return true; });
        QSignalSpy stopped(&store, &RecoveryStore::copiesStopped);
        QSignalSpy failed(&store, &RecoveryStore::copyFailed);
        QTest::keyClick(editor, Qt::Key_M);
        QVERIFY(failed.wait());
        QCOMPARE(stopped.size(), 1);
        QCOMPARE(stopped.first().first().value<RecoveryStore::Problem>(),
                 RecoveryStore::Problem::NotOwnFolder);
        // The second argument names the folder as it was given to the store, not the target of the
        // link.
        QCOMPARE(stopped.first().at(1).toString(), recoveryFolder());
        QCOMPARE(store.discard(editor->document()), QString());
        QCOMPARE(stopped.size(), 1);
    }
    QStringList expected = others;
    expected.sort();
    QCOMPARE(QDir(target).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
             expected);
    for (const QString &name : others)
        QCOMPARE(readBytes(QDir(target).filePath(name)), QByteArray("theirs"));
    struct stat status;
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &status), 0);
    // Had the folder been narrowed to 0700, or the sticky bit been lost, it would show here.
    QCOMPARE(status.st_mode & 07777, mode);
}

// In our own folder too, only regular files of the user that carry the folder's names
// go; a link, a folder or a file of another user of the same name stays.
void TestRecoveryStore::cleanUpRemovesOnlyItsOwnFiles()
{
    const qint64 old = 20 * 24 * 3600;
    const QDir folder(recoveryFolder());
    // The only one of these files that has to go. It comes first, as makeCopy() also creates the
    // folder that the links and the subfolder need.
    QVERIFY(makeCopy(recoveryFolder(), QStringLiteral("0badcafe-1_old.txt"), old));
    const QString outside = dir->filePath(QStringLiteral("outside.txt"));
    QVERIFY(writeBytes(outside, "outside"));
    // The target is as old as the copy, so a clean-up that followed the links and looked at the
    // age there would find them due.
    QVERIFY(setAge(outside, old));
    QVERIFY(QFile::link(outside, folder.filePath(QStringLiteral("0badcafe-2_link.txt"))));
    QVERIFY(QFile::link(outside, folder.filePath(QStringLiteral(".0badcafe-partial"))));
    QVERIFY(folder.mkdir(QStringLiteral("0badcafe-3_folder.txt")));
    // The subfolder is not in this list, because the listing below covers files only; it is
    // checked separately.
    QStringList expected
        = {QStringLiteral("0badcafe-2_link.txt"), QStringLiteral(".0badcafe-partial")};
    // Only root can give files away, so other users run the test without this part.
    if (::geteuid() == 0) {
        const QString foreign = folder.filePath(QStringLiteral("0badcafe-4_foreign.txt"));
        QVERIFY(makeCopy(recoveryFolder(), QStringLiteral("0badcafe-4_foreign.txt"), old));
        QCOMPARE(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
        QCOMPARE(::chown(QFile::encodeName(infoOf(foreign)).constData(), 65534, 65534), 0);
        expected << QStringLiteral("0badcafe-4_foreign.txt") << QStringLiteral("0badcafe-4.info");
    }

    RecoveryStore store(recoveryFolder());
    expected.sort();
    QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name), expected);
    QVERIFY(folder.exists(QStringLiteral("0badcafe-3_folder.txt")));
    // Removing a link must not reach through to its target either.
    QCOMPARE(readBytes(outside), QByteArray("outside"));
}

// As root no permission keeps a copy out, so the folder is replaced by a file instead.
void TestRecoveryStore::failureIsSaidOnceUntilCopiesWorkAgain()
{
    QVERIFY(writeBytes(recoveryFolder(), "in the way"));
    CodeEditor *editor = openEditor(QStringLiteral("work.txt"), "");
    HandClock clock;
    RecoveryStore::Options options;
    options.clock = &clock;
    options.pauseMs = 10;
    options.longestWaitMs = 50;
    RecoveryStore store(recoveryFolder(), options);
    store.watch(editor->document(), editor->filePath, [] { return true; });
    QSignalSpy written(&store, &RecoveryStore::copyWritten);
    QSignalSpy failed(&store, &RecoveryStore::copyFailed);
    QSignalSpy stopped(&store, &RecoveryStore::copiesStopped);
    // The step of 100 ms is longer than both the pause of 10 ms and the longest wait of 50 ms, so
    // an attempt to write falls due in each call. It happens inside advance(), and no event loop
    // is needed.
    const auto typeAndPause = [&](Qt::Key key) {
        QTest::keyClick(editor, key);
        clock.advance(100);
    };

    typeAndPause(Qt::Key_A);
    typeAndPause(Qt::Key_B);
    // Each attempt reports its failure through copyFailed, while copiesStopped is emitted once for
    // the whole outage.
    QVERIFY(failed.size() >= 2);
    QCOMPARE(stopped.size(), 1);
    QCOMPARE(stopped.first().first().value<RecoveryStore::Problem>(),
             RecoveryStore::Problem::CannotWrite);
    QCOMPARE(written.size(), 0);

    QVERIFY(QFile::remove(recoveryFolder()));
    typeAndPause(Qt::Key_C);
    QCOMPARE(written.size(), 1);
    typeAndPause(Qt::Key_D);
    QCOMPARE(written.size(), 2);
    // Working copies are not announced by this signal; they only make the next outage count as
    // new.
    QCOMPARE(stopped.size(), 1);

    // The folder is replaced while the store holds it open.
    QVERIFY(QDir(recoveryFolder()).removeRecursively());
    QVERIFY(writeBytes(recoveryFolder(), "in the way again"));
    typeAndPause(Qt::Key_E);
    typeAndPause(Qt::Key_F);
    QCOMPARE(written.size(), 2);
    // The second outage is said once again, although two attempts failed in it.
    QCOMPARE(stopped.size(), 2);
    QCOMPARE(stopped.last().first().value<RecoveryStore::Problem>(),
             RecoveryStore::Problem::CannotWrite);
    // The store left the file in its way as it was.
    QCOMPARE(readBytes(recoveryFolder()), QByteArray("in the way again"));
}

void TestRecoveryStore::folderRemovedWhileRunningComesBack()
{
    // Turns any warning with these words into a failure of this test. The folder is removed
    // together with the lock file that the store holds in it.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("lock file")));
    CodeEditor *editor = openEditor(QStringLiteral("a.txt"), "");
    RecoveryStore store(recoveryFolder());
    store.setPauseInterval(0);
    store.watch(editor->document(), editor->filePath, [] { return true; });
    QSignalSpy written(&store, &RecoveryStore::copyWritten);
    QTest::keyClick(editor, Qt::Key_A);
    QVERIFY(written.wait());
    QVERIFY(QDir(recoveryFolder()).removeRecursively());

    QTest::keyClick(editor, Qt::Key_B);
    QVERIFY(written.wait());
    // The new copy has the whole text, not just what was typed since the folder went.
    QCOMPARE(readBytes(written.last().first().toString()), QByteArray("ab"));
    // The instance holds its lock again, so that other instances leave the copy alone.
    const QStringList locks = QDir(recoveryFolder()).entryList({QStringLiteral("*.lock")});
    QCOMPARE(locks.size(), 1);
    QLockFile probe(QDir(recoveryFolder()).filePath(locks.first()));
    // With 0 a lock does not become stale through its age, so the attempt below can only succeed
    // if nobody holds it.
    probe.setStaleLockTime(0);
    QVERIFY(!probe.tryLock(0));
}

void TestRecoveryStore::longNamesStillGetACopy_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("suffix");
    // 246 characters and the suffix make 250 bytes, which a file system takes, but a prefix such
    // as "0badcafe-1_" would bring the copy to 261.
    QTest::newRow("250 ASCII characters")
        << QString(246, QLatin1Char('a')) + QStringLiteral(".cpp") << QStringLiteral(".cpp");
    // 120 characters of two bytes and the suffix make 244 bytes in only 124 characters, so
    // counting characters would underrate the name.
    QTest::newRow("two bytes per character")
        << QString(120, QChar(0xe4)) + QStringLiteral(".php") << QStringLiteral(".php");
    // Each of these is four bytes in UTF-8 and two units in a QString, so a cut at an odd unit
    // would split one in half.
    QTest::newRow("four bytes per character, no suffix")
        << QString::fromUcs4(U"\U0001F600", 1).repeated(60) << QString();
}

// The copy's name is built from the document's name, so a long one has to be shortened, keeping
// the suffix that tells the file type.
void TestRecoveryStore::longNamesStillGetACopy()
{
    QFETCH(QString, name);
    QFETCH(QString, suffix);
    CodeEditor *editor = openEditor(name, "");
    RecoveryStore store(recoveryFolder());
    store.setPauseInterval(0);
    store.watch(editor->document(), editor->filePath, [] { return true; });
    QSignalSpy written(&store, &RecoveryStore::copyWritten);
    QTest::keyClick(editor, Qt::Key_L);
    QVERIFY(written.wait());
    const QString copyName = QFileInfo(written.first().first().toString()).fileName();
    // File systems in common use on Linux limit a single name to 255 bytes, so the encoded form is
    // measured, without the folder.
    QVERIFY(QFile::encodeName(copyName).size() <= 255);
    QVERIFY(copyName.endsWith(suffix));
    // Shortened between characters, never inside one.
    QCOMPARE(QString::fromUtf8(QFile::encodeName(copyName)), copyName);
    QCOMPARE(readBytes(written.first().first().toString()), QByteArray("l"));
}

// The test class is declared in a .cpp file, so the output of moc is included after it, where the
// class is known.
QUELLTOR_TEST_MAIN(TestRecoveryStore)
#include "tst_recoverystore.moc"
