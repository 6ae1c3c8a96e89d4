/*
 * Opens and saves small files in temporary folders through DocumentFile and checks what the object
 * then knows about a path. Each test that uses a DocumentFile builds a fresh one; open() fills a
 * text and records the file, and a successful save() renews that record. Later questions to the
 * object depend on these earlier calls, so the order of steps inside a test matters.
 */
#include "editortestsupport.h"

#include "editor/documentfile.h"

#include <QStringEncoder>

#include <unistd.h>

// What a document may write where, decided without an editor: how a file opens, which
// file is never written over, and when another program changed the file.
class TestDocumentFile : public QObject
{
    Q_OBJECT

private slots:
    void opens_data();
    void opens();
    void lossyOriginIsKnownUnderEveryName();
    void changedElsewhereOnlyForTheKnownFile();
    void saveMakesTheWrittenFileTheKnownOne();
};

void TestDocumentFile::opens_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("opened");
    QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    QStringEncoder utf32(QStringConverter::Utf32BE, QStringConverter::Flag::WriteBom);
    QTest::newRow("UTF-8") << QByteArray("caf\xc3\xa9\n") << int(DocumentFile::Opened::Editable);
    // E9 announces a three-byte UTF-8 sequence, but a newline follows it, so the bytes cannot be
    // decoded as UTF-8.
    QTest::newRow("Latin-1") << QByteArray("caf\xe9\n") << int(DocumentFile::Opened::InvalidUtf8);
    // E2 80 A9 is valid UTF-8, yet QTextDocument uses U+2029 as its paragraph separator, so
    // toPlainText() would give it back as a newline.
    QTest::newRow("U+2029 in UTF-8")
        << QByteArray("a\xe2\x80\xa9\n") << int(DocumentFile::Opened::LineBreakCharacters);
    QTest::newRow("UTF-16") << QByteArray(utf16.encode(u"x\n")) << int(DocumentFile::Opened::Utf16);
    QTest::newRow("UTF-32") << QByteArray(utf32.encode(u"x\n")) << int(DocumentFile::Opened::Utf32);
}

void TestDocumentFile::opens()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, opened);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file.c"));
    QVERIFY(writeBytes(path, bytes));

    DocumentFile file;
    QString text;
    QCOMPARE(int(file.open(path, text)), opened);
    QVERIFY(text.endsWith(QLatin1Char('\n')));
    // Each outcome in the table except Editable must bar the path from being written over.
    QCOMPARE(file.isLossyOrigin(path), opened != int(DocumentFile::Opened::Editable));

    DocumentFile missing;
    QCOMPARE(missing.open(dir.filePath(QStringLiteral("missing.c")), text),
             DocumentFile::Opened::Unreadable);
}

void TestDocumentFile::lossyOriginIsKnownUnderEveryName()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("latin1.txt"));
    QVERIFY(writeBytes(path, "caf\xe9\n"));
    const QString hard = dir.filePath(QStringLiteral("hard.txt"));
    const QString symbolic = dir.filePath(QStringLiteral("symbolic.txt"));
    // A hard link shares the inode with path, so neither comparing names nor resolving links would
    // reveal it as the same file.
    QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(hard).constData()), 0);
    QVERIFY(QFile::link(path, symbolic));

    DocumentFile file;
    QString text;
    QCOMPARE(file.open(path, text), DocumentFile::Opened::InvalidUtf8);
    QVERIFY(file.isLossyOrigin(path));
    QVERIFY(file.isLossyOrigin(hard));
    QVERIFY(file.isLossyOrigin(symbolic));
    QVERIFY(!file.isLossyOrigin(dir.filePath(QStringLiteral("copy.txt"))));

    // A copy written elsewhere is saved as often as wanted; the origin stays barred.
    const QString copy = dir.filePath(QStringLiteral("copy.txt"));
    QVERIFY(file.save(copy, text).saved);
    QVERIFY(file.isLossyOrigin(path));
    QCOMPARE(readBytes(path), QByteArray("caf\xe9\n"));
}

void TestDocumentFile::changedElsewhereOnlyForTheKnownFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file.txt"));
    const QString other = dir.filePath(QStringLiteral("other.txt"));
    QVERIFY(writeBytes(path, "a\n"));
    QVERIFY(writeBytes(other, "b\n"));

    DocumentFile file;
    QString text;
    QCOMPARE(file.open(path, text), DocumentFile::Opened::Editable);
    QVERIFY(!file.changedElsewhere(path));
    QVERIFY(writeBytes(path, "changed by another program\n"));
    QVERIFY(file.changedElsewhere(path));
    // The second file also differs on disk now, but this object never opened it, so there is no
    // known state to compare with.
    QVERIFY(writeBytes(other, "changed too\n"));
    QVERIFY(!file.changedElsewhere(other));
    // A deleted file does not count as changed elsewhere.
    QVERIFY(QFile::remove(path));
    QVERIFY(!file.changedElsewhere(path));
}

void TestDocumentFile::saveMakesTheWrittenFileTheKnownOne()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file.txt"));
    QVERIFY(writeBytes(path, "a\n"));
    DocumentFile file;
    QString text;
    QCOMPARE(file.open(path, text), DocumentFile::Opened::Editable);
    QVERIFY(writeBytes(path, "theirs\n"));
    QVERIFY(file.changedElsewhere(path));

    // save() replaces the other program's text without refusing, so a caller that wants to ask
    // first must call changedElsewhere() before it.
    const DocumentFile::SaveResult result = file.save(path, QStringLiteral("mine\n"));
    QVERIFY(result.saved);
    QVERIFY(result.keptCopy.isEmpty());
    QCOMPARE(readBytes(path), QByteArray("mine\n"));
    QVERIFY(!file.changedElsewhere(path));

    // The folder "missing" does not exist, so this save fails; it must leave the record of path as
    // it was.
    const DocumentFile::SaveResult failed
        = file.save(dir.filePath(QStringLiteral("missing/file.txt")), QStringLiteral("x"));
    QVERIFY(!failed.saved);
    QVERIFY(!file.changedElsewhere(path));
}

QUELLTOR_TEST_MAIN(TestDocumentFile)
#include "tst_documentfile.moc"
