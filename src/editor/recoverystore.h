#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <unordered_map>

class QLockFile;
class QTextDocument;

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

    static constexpr int defaultPauseMs = 2000;
    static constexpr int defaultLongestWaitMs = 30000;
    static constexpr int maxCopies = 100;
    static constexpr int maxAgeDays = 14;

    // Removes old copies of instances that no longer run from `folder` at once.
    explicit RecoveryStore(const QString &folder = defaultFolder(), QObject *parent = nullptr);
    ~RecoveryStore() override;

    // "recovery" in the user's data folder of the application.
    static QString defaultFolder();

    QString folder() const { return folderPath; }

    // How long typing must rest before a copy is written, and how long changes
    // may wait for one at most while typing goes on.
    void setPauseInterval(int ms);
    void setLongestWait(int ms);

    void watch(QTextDocument *document, const QString &originalPath, CopyAllowed allowed);
    void setOriginalPath(QTextDocument *document, const QString &path);

    // Stops watching `document` and leaves its copy in the folder, written now if
    // the last changes are not in it yet. Gives the copy's path, or an empty
    // string when the document has no unsaved changes that may be copied or the
    // copy could not be written.
    QString discard(QTextDocument *document);
    // Stops watching every document. The due copies are written on worker threads
    // once the event loop runs again (or waitForCopies() is called); whatever has
    // to be read from a document is read before this returns, so that the
    // documents may be destroyed right after.
    void discardAll();

    // Blocks until every copy that discardAll() left to a worker is on disk, as
    // the program does before it exits.
    static void waitForCopies();

    // The path the copy of `document` has or will have; empty before its first copy.
    QString copyPath(QTextDocument *document) const;

signals:
    void copyWritten(QString copyPath);
    void copyFailed(QString copyPath);

private:
    struct Entry;
    struct CopyJob;
    struct CopyBatch;

    void noteChange(Entry *entry);
    void onTimer(Entry *entry);
    void onModificationChanged(Entry *entry, bool modified);
    bool write(Entry *entry);
    CopyJob describeCopy(Entry *entry);
    static void writeCopy(const QString &folder, const QString &tag, CopyJob &job);
    bool finishCopy(Entry *entry, const CopyJob &job);
    void removeCopy(Entry *entry);
    bool prepareFolder();
    QString newCopyName(const QString &originalPath);
    void removeOldCopies(bool byAge);
    static void removeOldCopiesIn(const QString &folder, const QString &tag,
                                  const QSet<QString> &watched, bool byAge);
    void stopWatching(Entry *entry);

    QString folderPath;
    QString instanceTag;
    // Shared with the copies still being written after a discardAll().
    std::shared_ptr<QLockFile> instanceLock;
    bool folderPreparedEarly = false;
    int pauseMs = defaultPauseMs;
    int longestWaitMs = defaultLongestWaitMs;
    int lastSerial = 0;
    QElapsedTimer clock;
    std::unordered_map<QTextDocument *, std::unique_ptr<Entry>> entries;
};
