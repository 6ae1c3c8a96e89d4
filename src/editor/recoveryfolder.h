#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

#include <memory>

// The folder that holds the recovery copies. Everything in it is reached through one
// descriptor of the folder and never through a symbolic link, and only files that
// carry its own names, are regular and belong to the user are ever removed from it.
//
// Names in the folder all start with the tag of the instance that wrote them:
// "<tag>.lock" the instance's lock, "<tag>-<n>_<file name>" a copy, "<tag>-<n>.info"
// what the copy was, ".<tag>-<random>" a file being written.
//
// An open folder only reads its members, so that the copies of a close can be written
// into it on worker threads.
class RecoveryFolder
{
public:
    static constexpr int maxCopies = 100;
    static constexpr int maxAgeDays = 14;

    // Why there is no folder to write copies into.
    enum class Problem {
        None,
        NoPath,
        // A symbolic link, or a folder of another user: copies there could be read or
        // replaced by others, and narrowing it would shut its owner out.
        NotOwnFolder,
        // Missing and cannot be made, not a folder, or the lock cannot be taken.
        Unusable,
    };

    enum class Sync { Now, Later };

    // Whether a copy and, after it, its info reached the folder.
    struct CopyResult
    {
        bool copyWritten = false;
        bool infoWritten = false;
    };

    // Opens the real folder at `path` that belongs to the user, for instance `tag`. With
    // `prepare` the folder is made where it is missing, narrowed to its owner, and the
    // instance's lock is taken in it; without, it is only opened to be cleaned up. Gives
    // null and sets `problem` when the folder may not or cannot be used.
    static std::unique_ptr<RecoveryFolder> open(const QString &path, const QString &tag,
                                                bool prepare, Problem *problem);
    // Gives up the lock.
    ~RecoveryFolder();
    RecoveryFolder(const RecoveryFolder &) = delete;
    RecoveryFolder &operator=(const RecoveryFolder &) = delete;

    // Whether the path still names this folder and the lock is still in it; someone may
    // have removed or replaced them since.
    bool isCurrent() const;

    // A tag that names nothing in the folder at `path` yet, so that no copy of an
    // instance that ran before can be taken for one of ours.
    static QString freshTag(const QString &path);
    static QString copyName(const QString &tag, int serial, const QString &originalPath);
    static QString infoName(const QString &copyName);

    // Writes `text`, whose lines end in LF or U+2029, under `copyName` as a save would
    // write it, and beside it the info naming `originalPath`.
    CopyResult writeCopy(const QString &copyName, QString text, const QString &originalPath,
                         Sync sync) const;
    // Puts the copy `copyName` and its info on the disk, and then their names.
    void syncCopy(const QString &copyName) const;
    // Puts the names in the folder on the disk.
    void syncNames() const;
    // Removes the copy `copyName` and its info.
    void removeCopy(const QString &copyName) const;

    // Copies of instances that no longer run may go: those older than the age limit when
    // `byAge` is set, then the oldest beyond the count limit, then what a killed
    // instance left half done. Our copies in `watched` and every copy of another running
    // instance stay, whatever their age, because their documents may still be open.
    void removeOldCopies(const QSet<QString> &watched, bool byAge) const;

private:
    RecoveryFolder(const QString &path, const QString &tag, int folderFd);

    bool writeFile(const QString &name, const QByteArray &bytes, Sync sync) const;
    bool writeThroughTemporaryName(const QByteArray &target, const QByteArray &bytes,
                                   Sync sync) const;
    bool linkUnnamed(int file, const QByteArray &name) const;
    QByteArray temporaryName() const;
    bool takeLock();
    bool isOwnFile(const QByteArray &name) const;
    bool removeOwnFile(const QString &name) const;
    bool isRunning(const QString &tag) const;

    QString folderPath;
    QString instanceTag;
    int folderFd = -1;
    int lockFd = -1;
};
