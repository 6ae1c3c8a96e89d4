/*
 * Writes through TextFile and compares the file's status before and after to tell which way was
 * taken: a new inode means the file was replaced, the same inode that it was written in place. The
 * second test sets up one reason to keep the inode per row, and the third makes such a write fail
 * halfway. Each test also lists the folder afterwards, so that a temporary file or copy left
 * behind shows up.
 */
#include "editortestsupport.h"

#include "editor/textfile.h"

#include <QDir>

#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

// Saving a file: replaced atomically where that loses nothing, written into the file
// where a replacement would lose its owner, group, other names or extended
// attributes, and restored when writing into it fails.
class TestTextFile : public QObject
{
    Q_OBJECT

private slots:
    void replacesWhereNothingIsLost();
    void writesInPlaceToKeep_data();
    void writesInPlaceToKeep();
    void failedWriteInPlaceRestoresTheOldContent();
};

namespace {

// Ends the program on failure, since QVERIFY leaves a function with a plain return and so does not
// fit one that returns a value.
struct stat statusOf(const QString &path)
{
    struct stat status
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        qFatal("cannot stat %s", qPrintable(path));
    return status;
}

QStringList entries(const QTemporaryDir &dir)
{
    // Hidden names are included because a leftover helper file may start with a dot.
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

void TestTextFile::replacesWhereNothingIsLost()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plain.txt"));
    QVERIFY(writeBytes(path, "old\n"));
    const ino_t before = statusOf(path).st_ino;

    TextFile file(path);
    QVERIFY(file.write(QStringLiteral("new\n")));
    QCOMPARE(readBytes(path), QByteArray("new\n"));
    QVERIFY(statusOf(path).st_ino != before);
    QCOMPARE(entries(dir), QStringList {QStringLiteral("plain.txt")});
}

void TestTextFile::writesInPlaceToKeep_data()
{
    QTest::addColumn<QString>("kept");
    QTest::newRow("a hard link") << "hard link";
    QTest::newRow("another owner") << "owner";
    QTest::newRow("another group") << "group";
    QTest::newRow("a user extended attribute") << "xattr";
}

void TestTextFile::writesInPlaceToKeep()
{
    QFETCH(QString, kept);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file.txt"));
    const QByteArray nativePath = QFile::encodeName(path);
    // These 27 bytes are replaced by 4 below: a write in place that did not cut the file would
    // leave the old tail behind.
    QVERIFY(writeBytes(path, "old content that is longer\n"));
    const QString other = dir.filePath(QStringLiteral("other.txt"));
    const uid_t otherId = 54321;
    const QByteArray attribute("user.quelltor.test");

    if (kept == QLatin1String("hard link")) {
        // A replacement would give file.txt a new inode and leave other.txt with the old content.
        QCOMPARE(::link(nativePath.constData(), QFile::encodeName(other).constData()), 0);
    } else if (kept == QLatin1String("owner") || kept == QLatin1String("group")) {
        if (::geteuid() != 0)
            QSKIP("only root can give a file to another user or to a group it is not in");
        const bool owner = kept == QLatin1String("owner");
        // An id of -1 leaves that side unchanged, so the owner row changes just the user and the
        // group row just the group.
        QCOMPARE(::chown(nativePath.constData(), owner ? otherId : uid_t(-1),
                         owner ? gid_t(-1) : gid_t(otherId)),
                 0);
    } else {
        if (::setxattr(nativePath.constData(), attribute.constData(), "kept", 4, 0) != 0) {
            // Kept at once, since the calls that build the message may change errno.
            const int error = errno;
            if (error == ENOTSUP || error == EPERM)
                QSKIP(qPrintable(QStringLiteral("the file system of %1 takes no user extended "
                                                "attributes: %2")
                                     .arg(dir.path(), QString::fromLocal8Bit(strerror(error)))));
            QFAIL(strerror(error));
        }
    }
    // Taken after the setup, so the changed owner or the link count of 2 is part of what must
    // survive.
    const struct stat before = statusOf(path);

    TextFile file(path);
    QVERIFY(file.write(QStringLiteral("new\n")));
    QCOMPARE(readBytes(path), QByteArray("new\n"));
    const struct stat after = statusOf(path);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    QCOMPARE(after.st_nlink, before.st_nlink);
    QCOMPARE(int(after.st_mode), int(before.st_mode));
    if (kept == QLatin1String("hard link"))
        QCOMPARE(readBytes(other), QByteArray("new\n"));
    if (kept == QLatin1String("xattr")) {
        // Four bytes are stored without a closing zero; the zeroed buffer supplies it for
        // QByteArray(value).
        char value[16] = {};
        QCOMPARE(::getxattr(nativePath.constData(), attribute.constData(), value, sizeof value),
                 ssize_t(4));
        QCOMPARE(QByteArray(value), QByteArray("kept"));
    }
    QCOMPARE(file.stamp(), TextFile::stampOf(path));
    QVERIFY(file.keptCopyPath().isEmpty());
    // The copy of the old content is gone once the new one is in place.
    QStringList expected {QStringLiteral("file.txt")};
    if (kept == QLatin1String("hard link"))
        expected << QStringLiteral("other.txt");
    QCOMPARE(entries(dir), expected);
}

void TestTextFile::failedWriteInPlaceRestoresTheOldContent()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file.txt"));
    const QString other = dir.filePath(QStringLiteral("other.txt"));
    const QByteArray old("old content\n");
    QVERIFY(writeBytes(path, old));
    QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    const ino_t inode = statusOf(path).st_ino;

    // The file size limit makes the write fail after 4 KiB, as a full disk would.
    rlimit previous {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write return an error instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    // Lowering just the soft limit lets the process raise it again afterwards. The 12 old bytes
    // fit well below 4096, so they can still be copied and restored.
    small.rlim_cur = 4096;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    TextFile file(path);
    // 262144 characters are 64 times the limit. The result is stored and checked later, because a
    // failed check would return before the limit and the handler are put back.
    const bool written = file.write(QString(256 * 1024, QLatin1Char('x')));
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY(!written);
    QCOMPARE(readBytes(path), old);
    QCOMPARE(readBytes(other), old);
    QCOMPARE(statusOf(path).st_ino, inode);
    QVERIFY(file.keptCopyPath().isEmpty());
    QCOMPARE(entries(dir), (QStringList {QStringLiteral("file.txt"), QStringLiteral("other.txt")}));
}

QUELLTOR_TEST_MAIN(TestTextFile)
#include "tst_textfile.moc"
