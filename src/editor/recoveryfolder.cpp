/*
 * Keeps recovery copies in one private folder that several running instances may share. Each
 * instance has a tag that starts the names of its files and a lock file held for its lifetime, by
 * which the others tell its copies from those of an instance that is gone. Once opened, the folder
 * is reached through its descriptor, so files are made, renamed and removed in that very folder
 * even if its path later leads elsewhere. A copy gets its name only when its bytes are complete,
 * and an info file beside it records the time and the original path. Clean-up works from the
 * names, owners and modification times alone.
 */
#include "editor/recoveryfolder.h"

#include "core/linebreak.h"
#include "editor/filewriting.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The three patterns exclude one another: "0a1b2c3d-7_x.info" is a copy because of its underscore,
// "0a1b2c3d-7.info" is an info, and a leading dot marks a file still being written. The captured
// group is the tag of the instance. Names made below must keep matching, or clean-up passes them
// over.
const QRegularExpression copyPattern(QStringLiteral("^([0-9a-f]{8})-[0-9]+_.+$"));
const QRegularExpression infoPattern(QStringLiteral("^([0-9a-f]{8})-[0-9]+\\.info$"));
const QRegularExpression partialPattern(QStringLiteral("^\\.([0-9a-f]{8})-.+$"));

// Linux allows 255 bytes in a file name; the tag and the number in front take
// at most about 20 of them.
constexpr int maxNameBytes = 200;
// A longer ending counts as part of the name and may be cut with it.
constexpr int maxKeptSuffix = 16;

// "0a1b2c3d-7_my_notes.txt" gives "0a1b2c3d-7". The first underscore is the right one, since
// neither the tag nor the number contains any; those in the file name come later.
QString stemOf(const QString &copyName)
{
    return copyName.left(copyName.indexOf(QLatin1Char('_')));
}

QString lockName(const QString &tag)
{
    return tag + QStringLiteral(".lock");
}

// The original file's name, shortened where needed but with its suffix kept, so
// that the copy opens with the same highlighting.
QString boundedFileName(const QString &originalPath)
{
    QString name = QFileInfo(originalPath).fileName();
    if (name.isEmpty())
        name = QStringLiteral("unbenannt.txt");
    if (QFile::encodeName(name).size() <= maxNameBytes)
        return name;
    QString suffix = QFileInfo(name).suffix();
    // The second test catches names such as ".profile", which are all suffix and would leave no
    // base to shorten.
    if (suffix.size() > maxKeptSuffix || suffix.size() == name.size() - 1)
        suffix.clear();
    QString base = suffix.isEmpty() ? name : name.left(name.size() - suffix.size() - 1);
    const QString end = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
    // The limit is in bytes but the cutting goes by characters, so the name is encoded anew each
    // time. 250 letters "a" with the suffix "cpp" end as 196 letters and ".cpp", 200 bytes in all.
    while (!base.isEmpty() && QFile::encodeName(base + end).size() > maxNameBytes) {
        base.chop(1);
        // Chopping the low half of a surrogate pair leaves the high half alone, which is no
        // character, so it goes too.
        if (!base.isEmpty() && base.back().isHighSurrogate())
            base.chop(1);
    }
    return base + end;
}

QByteArray infoText(const QString &originalPath)
{
    const QDateTime now = QDateTime::currentDateTime();
    // With the offset from UTC set explicitly, the ISO text carries it, and the time stays clear
    // after a change of time zone.
    const QString time = now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate);
    const QString path = originalPath.isEmpty() ? QStringLiteral("(keine)") : originalPath;
    return (QStringLiteral("Zeit: ") + time + QStringLiteral("\nDatei: ") + path
            + QLatin1Char('\n'))
        .toUtf8();
}

// The names in the folder of `folderFd`, read through a descriptor of its own.
QStringList namesIn(int folderFd)
{
    QStringList names;
    // Opening "." anew gives a read position of its own; a duplicated descriptor would share one
    // with `folderFd`, and a second listing would start where the first ended.
    const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return names;
    // On success the listing owns `listFd` and closedir() closes it; only on failure must it be
    // closed by hand.
    DIR *listing = ::fdopendir(listFd);
    if (!listing) {
        ::close(listFd);
        return names;
    }
    while (const dirent *entry = ::readdir(listing)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            names << name;
    }
    ::closedir(listing);
    return names;
}

// An inode number is unique only within its file system, so the device has to match as well.
bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

// Takes over `folderFd`, which the destructor closes.
RecoveryFolder::RecoveryFolder(const QString &path, const QString &tag, int folderFd)
    : folderPath(path)
    , instanceTag(tag)
    , folderFd(folderFd)
{ }

// Returns null on failure, with the reason in `problem`, which stays at Unusable unless a more
// exact one is found. With `prepare` the folder is created where missing, closed to others and
// locked for this tag; without it the folder is only opened and no lock is taken.
std::unique_ptr<RecoveryFolder> RecoveryFolder::open(const QString &path, const QString &tag,
                                                     bool prepare, Problem *problem)
{
    *problem = Problem::Unusable;
    if (path.isEmpty()) {
        *problem = Problem::NoPath;
        return nullptr;
    }
    const QByteArray native = QFile::encodeName(path);
    if (prepare) {
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            return nullptr;
        // A folder that is already there is fine; its owner and mode are checked further down, on
        // the opened descriptor.
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return nullptr;
    }
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // The open refuses a symbolic link as the last part of the path. The lstat() tells that
        // case from a missing or unreadable folder, which stays Unusable.
        struct stat status;
        if (::lstat(native.constData(), &status) == 0 && S_ISLNK(status.st_mode))
            *problem = Problem::NotOwnFolder;
        return nullptr;
    }
    // From here the object owns the descriptor, so each early return below closes it.
    std::unique_ptr<RecoveryFolder> folder(new RecoveryFolder(path, tag, fd));
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISDIR(status.st_mode))
        return nullptr;
    // The check goes by the descriptor, not the path, so it holds for the very folder that is used
    // from now on.
    if (status.st_uid != ::geteuid()) {
        *problem = Problem::NotOwnFolder;
        return nullptr;
    }
    if (prepare) {
        // The copies may hold secrets: no one else may even list them.
        if ((status.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0)
            return nullptr;
        // The lock comes after the checks and the mode, so no lock file is put into a folder that
        // is then refused.
        if (!folder->takeLock())
            return nullptr;
    }
    *problem = Problem::None;
    return folder;
}

RecoveryFolder::~RecoveryFolder()
{
    if (lockFd >= 0) {
        // Only the lock this instance made goes; a lock file put in its place since
        // belongs to whoever put it there.
        const QByteArray name = QFile::encodeName(lockName(instanceTag));
        struct stat held;
        struct stat named;
        // The name goes before the close releases the lock, so that no other instance finds this
        // lock file under its name unlocked.
        if (::fstat(lockFd, &held) == 0
            && ::fstatat(folderFd, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
            && sameFile(held, named))
            ::unlinkat(folderFd, name.constData(), 0);
        ::close(lockFd);
    }
    if (folderFd >= 0)
        ::close(folderFd);
}

// Says whether the path still leads to the folder that was opened and, where a lock is held,
// whether the lock's name still stands for the locked file. After the folder was deleted and made
// again, the descriptor still works but points to the old one, and the inodes differ. A link put
// in the folder's place does not count, as lstat() does not follow it.
bool RecoveryFolder::isCurrent() const
{
    struct stat opened;
    struct stat named;
    if (::fstat(folderFd, &opened) != 0
        || ::lstat(QFile::encodeName(folderPath).constData(), &named) != 0
        || !sameFile(opened, named))
        return false;
    if (lockFd < 0)
        return true;
    struct stat held;
    struct stat lock;
    return ::fstat(lockFd, &held) == 0
        && ::fstatat(folderFd, QFile::encodeName(lockName(instanceTag)).constData(), &lock,
                     AT_SYMLINK_NOFOLLOW)
        == 0
        && sameFile(held, lock);
}

// Draws random tags until no name in the folder starts with one, with or without the leading dot
// of a temporary file. A folder that cannot be opened has no names to clash with, so the first tag
// is taken.
QString RecoveryFolder::freshTag(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const QStringList names = fd >= 0 ? namesIn(fd) : QStringList();
    if (fd >= 0)
        ::close(fd);
    QString tag;
    const auto taken = [&names, &tag] {
        return std::any_of(names.begin(), names.end(), [&tag](const QString &name) {
            return name.startsWith(tag) || name.startsWith(QLatin1Char('.') + tag);
        });
    };
    do {
        // The patterns ask for exactly eight digits, so small numbers are padded: 0x1f3a becomes
        // "00001f3a".
        tag = QString::number(QRandomGenerator::system()->generate(), 16)
                  .rightJustified(8, QLatin1Char('0'));
    } while (taken());
    return tag;
}

QString RecoveryFolder::copyName(const QString &tag, int serial, const QString &originalPath)
{
    // The file name is put in last: a "%1" inside it would be taken for a placeholder by a later
    // arg().
    return QStringLiteral("%1-%2_%3").arg(tag).arg(serial).arg(boundedFileName(originalPath));
}

QString RecoveryFolder::infoName(const QString &copyName)
{
    return stemOf(copyName) + QStringLiteral(".info");
}

RecoveryFolder::CopyResult RecoveryFolder::writeCopy(const QString &copyName, QString text,
                                                     const QString &originalPath, Sync sync) const
{
    // The same text a save writes: lines separated by LF, every character kept.
    const QByteArray bytes = LineBreak::fileTextOfRawText(std::move(text)).toUtf8();
    CopyResult result;
    result.copyWritten = writeFile(copyName, bytes, sync);
    // The info is written only once its copy is there; when the copy fails, both results are
    // false.
    result.infoWritten
        = result.copyWritten && writeFile(infoName(copyName), infoText(originalPath), sync);
    return result;
}

// Syncs files written earlier without a sync. fsync() works on the file, not on what one
// descriptor wrote, so opening it again for reading is enough. A file that is gone by now is
// passed over.
void RecoveryFolder::syncCopy(const QString &copyName) const
{
    for (const QString &name : {copyName, infoName(copyName)}) {
        // O_NONBLOCK keeps the open from hanging should a pipe have this name.
        const int fd = ::openat(folderFd, QFile::encodeName(name).constData(),
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        ::fsync(fd);
        ::close(fd);
    }
    syncNames();
}

// Syncing a file does not ensure that its entry in the folder is on the disk; that takes a sync of
// the folder itself.
void RecoveryFolder::syncNames() const
{
    ::fsync(folderFd);
}

// The copy goes first: if the process ends in between, an info without a copy remains, which
// removeOldCopies() clears away later.
void RecoveryFolder::removeCopy(const QString &copyName) const
{
    removeOwnFile(copyName);
    removeOwnFile(infoName(copyName));
}

// The file is written without a name and linked once it is whole, straight under
// the target's name when that is new, so that the name never shows a half-written
// file and other writers are not held up by changes to the folder. Files are made
// with mode 0600.
bool RecoveryFolder::writeFile(const QString &name, const QByteArray &bytes, Sync sync) const
{
    const QByteArray target = QFile::encodeName(name);
    // O_TMPFILE takes a folder, not a name. A file that is never linked vanishes with its last
    // descriptor, so a crash during the write leaves nothing behind.
    const int file = ::openat(folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    // Where the file system cannot make a file without a name, a temporary name does.
    if (file < 0)
        return writeThroughTemporaryName(target, bytes, sync);
    bool written = sync == Sync::Now ? FileWriting::writeAllAndSync(file, bytes)
                                     : FileWriting::writeAll(file, bytes);
    // The link needs the descriptor still open, since it goes through the file's entry in /proc.
    const bool linked = written && linkUnnamed(file, target);
    // close() can be the first to report a failed write, so its result counts, and a name already
    // given is taken back below.
    written = ::close(file) == 0 && written;
    if (!written) {
        if (linked)
            ::unlinkat(folderFd, target.constData(), 0);
        return false;
    }
    // The bytes were written but could not be given a name, for instance without /proc, so they
    // are written once more under a temporary one.
    return linked || writeThroughTemporaryName(target, bytes, sync);
}

// A rename replaces whatever has the target's name, a symbolic link included,
// without following it.
bool RecoveryFolder::writeThroughTemporaryName(const QByteArray &target, const QByteArray &bytes,
                                               Sync sync) const
{
    const QByteArray temporary = temporaryName();
    // O_EXCL makes a clash of names a failure instead of writing into a file that is already
    // there.
    const int file = ::openat(folderFd, temporary.constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0)
        return false;
    bool written = sync == Sync::Now ? FileWriting::writeAllAndSync(file, bytes)
                                     : FileWriting::writeAll(file, bytes);
    written = ::close(file) == 0 && written;
    if (written && ::renameat(folderFd, temporary.constData(), folderFd, target.constData()) == 0)
        return true;
    ::unlinkat(folderFd, temporary.constData(), 0);
    return false;
}

// Gives the nameless file behind `file` its name. linkat() cannot replace an existing entry, so
// when the name is taken, as when a copy is written again, the file is linked under a temporary
// name and renamed over the old one. Readers of the name see the old file or the new one, nothing
// between.
bool RecoveryFolder::linkUnnamed(int file, const QByteArray &name) const
{
    const QByteArray unnamed = "/proc/self/fd/" + QByteArray::number(file);
    // The entry in /proc is a symbolic link, and without AT_SYMLINK_FOLLOW the link itself would
    // be meant instead of the open file.
    if (::linkat(AT_FDCWD, unnamed.constData(), folderFd, name.constData(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (errno != EEXIST)
        return false;
    const QByteArray temporary = temporaryName();
    if (::linkat(AT_FDCWD, unnamed.constData(), folderFd, temporary.constData(), AT_SYMLINK_FOLLOW)
        != 0)
        return false;
    if (::renameat(folderFd, temporary.constData(), folderFd, name.constData()) == 0)
        return true;
    ::unlinkat(folderFd, temporary.constData(), 0);
    return false;
}

QByteArray RecoveryFolder::temporaryName() const
{
    // The dot and the tag match `partialPattern`, by which a later instance can clear the file
    // away if this one is killed before the rename.
    return QFile::encodeName(QLatin1Char('.') + instanceTag + QLatin1Char('-')
                             + QString::number(QRandomGenerator::global()->generate64(), 16));
}

// The lock is a file that this instance holds locked for as long as it runs; the
// system lets go of it when the process ends, however it ends. It gets its name only
// once it is locked, so that no other instance can find it unlocked and take it for
// the lock of one that no longer runs.
bool RecoveryFolder::takeLock()
{
    const QByteArray name = QFile::encodeName(lockName(instanceTag));
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    int fd = ::openat(folderFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
        // linkat() fails if the name exists, so another instance's lock file is not replaced.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !FileWriting::writeAll(fd, pid)
            || ::linkat(AT_FDCWD, ("/proc/self/fd/" + QByteArray::number(fd)).constData(), folderFd,
                        name.constData(), AT_SYMLINK_FOLLOW)
                != 0) {
            ::close(fd);
            return false;
        }
    } else {
        // Without nameless files the lock is made under its name straight away; O_EXCL again turns
        // an existing one into a failure.
        fd = ::openat(folderFd, name.constData(),
                      O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !FileWriting::writeAll(fd, pid)) {
            ::unlinkat(folderFd, name.constData(), 0);
            ::close(fd);
            return false;
        }
    }
    // The descriptor stays open until the destructor, since closing it would release the lock.
    // O_CLOEXEC matters here: a program started from this one would otherwise inherit the
    // descriptor and keep the lock held after this instance has ended.
    lockFd = fd;
    return true;
}

// A symbolic link is not followed and so is no regular file, whatever it points to.
bool RecoveryFolder::isOwnFile(const QByteArray &name) const
{
    struct stat status;
    return ::fstatat(folderFd, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISREG(status.st_mode) && status.st_uid == ::geteuid();
}

bool RecoveryFolder::removeOwnFile(const QString &name) const
{
    const QByteArray native = QFile::encodeName(name);
    return isOwnFile(native) && ::unlinkat(folderFd, native.constData(), 0) == 0;
}

// A lock that nobody holds locked belongs to an instance that is gone, and goes with
// it. A lock that cannot be looked into counts as held.
bool RecoveryFolder::isRunning(const QString &tag) const
{
    if (tag == instanceTag)
        return true;
    const QByteArray name = QFile::encodeName(lockName(tag));
    const int fd
        = ::openat(folderFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // Only a missing lock file shows that the instance is gone; after any other error, such as a
    // denied permission, it counts as running and its copies stay.
    if (fd < 0)
        return errno != ENOENT;
    struct stat status;
    // Getting the lock without waiting proves that nobody holds it. `status` is used below only
    // when `held` is false, which implies that fstat() filled it in. The lock taken here ends with
    // the close, after the name is gone.
    const bool held = ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)
        || ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (!held && status.st_uid == ::geteuid())
        ::unlinkat(folderFd, name.constData(), 0);
    ::close(fd);
    return held;
}

// Clears the folder in three steps: copies past the age limit when `byAge` is set, then the oldest
// ones above the allowed number, then leftovers without a copy. `watched` names the copies of this
// instance that must stay; copies of other running instances stay in any case.
void RecoveryFolder::removeOldCopies(const QSet<QString> &watched, bool byAge) const
{
    struct Copy
    {
        QString name;
        QString tag;
        qint64 modifiedNs = 0;
    };
    QList<Copy> copies;
    QStringList others;
    for (const QString &name : namesIn(folderFd)) {
        struct stat status;
        if (::fstatat(folderFd, QFile::encodeName(name).constData(), &status, AT_SYMLINK_NOFOLLOW)
                != 0
            || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid())
            continue;
        const QRegularExpressionMatch copy = copyPattern.match(name);
        if (copy.hasMatch()) {
            // Nanoseconds keep copies apart that were written within the same second, so that the
            // sort below still finds the older one.
            copies.append({name, copy.captured(1),
                           qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec});
        } else {
            others << name;
        }
    }

    // Asking isRunning() may delete a lock file, so each tag is asked for once and its answer
    // holds for the whole sweep.
    QHash<QString, bool> running;
    const auto isRunningTag = [&](const QString &tag) {
        const auto known = running.constFind(tag);
        if (known != running.constEnd())
            return *known;
        const bool alive = isRunning(tag);
        running.insert(tag, alive);
        return alive;
    };
    const auto removable = [&](const Copy &copy) {
        return copy.tag == instanceTag ? !watched.contains(copy.name) : !isRunningTag(copy.tag);
    };

    const QDateTime ageLimit = QDateTime::currentDateTime().addDays(-maxAgeDays);
    QList<Copy> kept;
    for (const Copy &copy : std::as_const(copies)) {
        // removable() comes last, so the locks of other instances are looked into only for copies
        // that are old enough.
        if (byAge && QDateTime::fromMSecsSinceEpoch(copy.modifiedNs / 1000000) < ageLimit
            && removable(copy))
            removeCopy(copy.name);
        else
            kept.append(copy);
    }

    if (kept.size() > maxCopies) {
        std::sort(kept.begin(), kept.end(),
                  [](const Copy &a, const Copy &b) { return a.modifiedNs < b.modifiedNs; });
        // The copies are visited oldest first. With three too many and the oldest one protected,
        // the second to fourth go. When too few are removable, the folder stays above the limit
        // rather than lose a protected copy.
        qsizetype excess = kept.size() - maxCopies;
        kept.removeIf([&](const Copy &copy) {
            if (excess <= 0 || !removable(copy))
                return false;
            removeCopy(copy.name);
            --excess;
            return true;
        });
    }

    // What a killed instance left half done: an info without its copy, a copy
    // that was being written.
    QSet<QString> stems;
    // Stems link the two files: "0a1b2c3d-7" stands for the copy and its info alike. Infos removed
    // along with their copies above are still in `others`, but removing a missing file just fails.
    for (const Copy &copy : std::as_const(kept))
        stems.insert(stemOf(copy.name));
    for (const QString &name : std::as_const(others)) {
        const QRegularExpressionMatch info = infoPattern.match(name);
        // A running instance, this one included, keeps its infos and unfinished files, as it may
        // be about to write or rename them.
        if (info.hasMatch() && !isRunningTag(info.captured(1))
            && !stems.contains(name.chopped(int(qstrlen(".info")))))
            removeOwnFile(name);
        const QRegularExpressionMatch partial = partialPattern.match(name);
        if (partial.hasMatch() && !isRunningTag(partial.captured(1)))
            removeOwnFile(name);
    }
}
