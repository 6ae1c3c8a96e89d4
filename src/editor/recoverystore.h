#pragma once

#include "editor/recoveryfolder.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <unordered_map>

class QTextDocument;
class RecoveryClock;
class RecoveryCopyWriter;

// Keeps a copy of the whole text of every watched document with unsaved changes
// in a private folder, so that changes discarded by closing, a crash or a kill
// can be got back. Each copy is a file holding exactly the text a save would
// write, next to a small ".info" file naming the original path and the time.
//
// Copies are written from the event loop when typing pauses, never inside the
// edit itself. Every running instance holds a lock file of its own in the
// folder; the clean-up of another instance leaves the copies of a locked
// instance alone.
class RecoveryStore : public QObject
{
    Q_OBJECT

public:
    // Whether a document may have a copy right now; a read-only document may not.
    using CopyAllowed = std::function<bool()>;

    // Why copies stopped being made.
    enum class Problem {
        // Neither a home folder nor a data folder is set.
        NoFolder,
        // The folder is a symbolic link or belongs to another user.
        NotOwnFolder,
        CannotWrite,
    };
    Q_ENUM(Problem)

    static constexpr int defaultPauseMs = 2000;
    static constexpr int defaultLongestWaitMs = 30000;
    static constexpr int maxCopies = RecoveryFolder::maxCopies;
    static constexpr int maxAgeDays = RecoveryFolder::maxAgeDays;

    struct Options
    {
        // Writes what must not be waited for (see RecoveryCopyWriter); without one, the
        // store has its own, and its destruction waits for that work.
        RecoveryCopyWriter *copyWriter = nullptr;
        // The event loop's time when null.
        RecoveryClock *clock = nullptr;
        // How long typing must rest before a copy is written, and how long changes
        // may wait for one at most while typing goes on.
        int pauseMs = defaultPauseMs;
        int longestWaitMs = defaultLongestWaitMs;
    };

    // Removes old copies of instances that no longer run from `folder` at once.
    explicit RecoveryStore(const QString &folder = defaultFolder(), QObject *parent = nullptr);
    RecoveryStore(const QString &folder, const Options &options, QObject *parent = nullptr);
    ~RecoveryStore() override;

    // "recovery" in the user's data folder of the application; empty where there is
    // no home folder and no data folder is set, as under some service managers.
    static QString defaultFolder();

    QString folder() const { return folderPath; }

    // The intervals of the options, changed for the next copies.
    void setPauseInterval(int ms);
    void setLongestWait(int ms);

    void watch(QTextDocument *document, const QString &originalPath, CopyAllowed allowed);
    void setOriginalPath(QTextDocument *document, const QString &path);

    // Stops watching `document` and leaves its copy in the folder, written now if
    // the last changes are not in it yet. Gives the copy's path, or an empty
    // string when the document has no unsaved changes that may be copied or the
    // copy could not be written.
    QString discard(QTextDocument *document);
    // Stops watching every document. The due copies are written by the copy writer
    // once the event loop runs again (or the writer is waited for); whatever has
    // to be read from a document is read before this returns, so that the
    // documents may be destroyed right after.
    void discardAll();

    // The path the copy of `document` has or will have; empty before its first copy.
    QString copyPath(QTextDocument *document) const;

signals:
    void copyWritten(QString copyPath);
    void copyFailed(QString copyPath);
    // The first copy that could not be written since the start or since copies were
    // last written; said once until a copy is written again.
    void copiesStopped(RecoveryStore::Problem problem, QString folder);

private:
    struct Entry;

    void noteChange(Entry *entry);
    void onClockRang();
    void onTimer(Entry *entry);
    void wakeAt(Entry *entry, qint64 time);
    void ringForEarliest();
    void onModificationChanged(Entry *entry, bool modified);
    bool write(Entry *entry);
    void nameCopy(Entry *entry);
    bool finishCopy(Entry *entry, bool copyWritten, bool infoWritten);
    void removeCopy(Entry *entry);
    bool prepareFolder();
    void reportFailure(Problem problem);
    void removeOldCopies();
    void stopWatching(Entry *entry);

    QString folderPath;
    QString instanceTag;
    // Shared with the copies still being written after a discardAll().
    std::shared_ptr<RecoveryFolder> openFolder;
    std::unique_ptr<RecoveryCopyWriter> ownCopyWriter;
    RecoveryCopyWriter *copyWriter = nullptr;
    std::unique_ptr<RecoveryClock> ownClock;
    RecoveryClock *clock = nullptr;
    bool folderPreparedEarly = false;
    bool failing = false;
    int pauseMs = defaultPauseMs;
    int longestWaitMs = defaultLongestWaitMs;
    int lastSerial = 0;
    std::unordered_map<QTextDocument *, std::unique_ptr<Entry>> entries;
};
