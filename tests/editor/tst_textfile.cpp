#include "editortestsupport.h"

#include "editor/textfile.h"

#include <QDir>
#include <QFileInfo>

#include <functional>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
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
    void oldContentHasANameWhileTheFileIsWritten();
    void interruptedSaveCopyIsNeverWrittenOver();
    void saveKeepsTheWholeMode_data();
    void saveKeepsTheWholeMode();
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

namespace {

// Filled by the signal handler below at the moment a write into the file goes past
// the size limit: what stood under the copy's name then.
char copyPathAtSignal[4096];
char copySeenAtSignal[64];
volatile ssize_t copySizeAtSignal = -1;

void recordCopy(int)
{
    const int fd = ::open(copyPathAtSignal, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    copySizeAtSignal = ::read(fd, copySeenAtSignal, sizeof copySeenAtSignal);
    ::close(fd);
}

// Runs `write` with a file size limit of 4 KiB, so that a write into a file fails
// there as on a full disk; `handler` sees the signal the limit raises.
bool withSizeLimit(const std::function<bool()> &write, void (*handler)(int))
{
    rlimit previous {};
    if (::getrlimit(RLIMIT_FSIZE, &previous) != 0)
        qFatal("getrlimit");
    const auto previousHandler = std::signal(SIGXFSZ, handler);
    rlimit small = previous;
    small.rlim_cur = 4096;
    if (::setrlimit(RLIMIT_FSIZE, &small) != 0)
        qFatal("setrlimit");
    const bool written = write();
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    return written;
}

} // namespace

// While the new content goes into the file, the old one stands beside it under a
// name, complete: a crash at that moment would leave it there.
void TestTextFile::oldContentHasANameWhileTheFileIsWritten()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file.txt"));
    const QByteArray old("old content\n");
    QVERIFY(writeBytes(path, old));
    QCOMPARE(::link(QFile::encodeName(path).constData(),
                    QFile::encodeName(dir.filePath(QStringLiteral("other.txt"))).constData()),
             0);
    const QString copy = TextFile::oldContentCopyPath(path);
    QCOMPARE(copy, dir.filePath(QStringLiteral(".file.txt.quelltor-old")));
    qstrncpy(copyPathAtSignal, QFile::encodeName(copy).constData(), sizeof copyPathAtSignal);
    copySizeAtSignal = -1;

    TextFile file(path);
    QVERIFY(!withSizeLimit([&] { return file.write(QString(256 * 1024, QLatin1Char('x'))); },
                           recordCopy));
    QCOMPARE(QByteArray(copySeenAtSignal, int(qMax(copySizeAtSignal, ssize_t(0)))), old);
    QVERIFY(file.restoredOldContent());
    QCOMPARE(readBytes(path), old);
    // Restored, the copy has done its job.
    QVERIFY(!QFileInfo::exists(copy));
    QVERIFY(TextFile::interruptedSaveCopy(path).isEmpty());
}

// A copy left by a save that was cut off is the only whole old content there may be;
// a later save into the file refuses to write over it and names it.
void TestTextFile::interruptedSaveCopyIsNeverWrittenOver()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file.txt"));
    QVERIFY(writeBytes(path, "new start, old tail\n"));
    QCOMPARE(::link(QFile::encodeName(path).constData(),
                    QFile::encodeName(dir.filePath(QStringLiteral("other.txt"))).constData()),
             0);
    const QString copy = TextFile::oldContentCopyPath(path);
    QVERIFY(writeBytes(copy, "the old content\n"));
    QCOMPARE(TextFile::interruptedSaveCopy(path), copy);

    TextFile file(path);
    QVERIFY(!file.write(QStringLiteral("newer\n")));
    QCOMPARE(file.keptCopyPath(), copy);
    QCOMPARE(readBytes(copy), QByteArray("the old content\n"));
    QCOMPARE(readBytes(path), QByteArray("new start, old tail\n"));

    // Once the user has removed it, the save goes through and leaves nothing beside.
    QVERIFY(QFile::remove(copy));
    QVERIFY(file.write(QStringLiteral("newer\n")));
    QCOMPARE(readBytes(path), QByteArray("newer\n"));
    QVERIFY(TextFile::interruptedSaveCopy(path).isEmpty());
}

void TestTextFile::saveKeepsTheWholeMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("inPlace"); // a hard link makes the save write into the file
    for (const int mode : {04755, 02664, 01644, 0444}) {
        for (const bool inPlace : {false, true}) {
            QTest::addRow("%04o, %s", mode, inPlace ? "in place" : "replaced") << mode << inPlace;
        }
    }
}

void TestTextFile::saveKeepsTheWholeMode()
{
    QFETCH(int, mode);
    QFETCH(bool, inPlace);
    if (mode == 0444 && ::geteuid() != 0)
        QSKIP("only root may write a file without write permission");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tool"));
    const QByteArray nativePath = QFile::encodeName(path);
    QVERIFY(writeBytes(path, "old\n"));
    if (inPlace) {
        QCOMPARE(
            ::link(nativePath.constData(), QFile::encodeName(dir.filePath("link")).constData()), 0);
    }
    QCOMPARE(::chmod(nativePath.constData(), mode_t(mode)), 0);
    QCOMPARE(int(statusOf(path).st_mode & 07777), mode);
    const ino_t before = statusOf(path).st_ino;

    TextFile file(path);
    QVERIFY(file.write(QStringLiteral("new\n")));
    QCOMPARE(readBytes(path), QByteArray("new\n"));
    QCOMPARE(QString::number(statusOf(path).st_mode & 07777, 8), QString::number(mode, 8));
    if (inPlace)
        QCOMPARE(statusOf(path).st_ino, before);
}

QUELLTOR_TEST_MAIN(TestTextFile)
#include "tst_textfile.moc"
