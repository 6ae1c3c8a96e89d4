#include "editor/recoverystore.h"

#include "editor/documentmirror.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTextDocument>
#include <QThreadPool>
#include <QTimer>
#include <QWaitCondition>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Names in the folder, all starting with the tag of the instance that wrote them:
// "<tag>.lock" the instance's lock, "<tag>-<n>_<file name>" a copy, "<tag>-<n>.info"
// what the copy was, ".<tag>-XXXXXX" a copy being written.
struct RecoveryStore::Entry
{
    QTextDocument *document = nullptr;
    QString originalPath;
    CopyAllowed allowed;
    // The copy's file name in the folder; given at the first copy and kept, so
    // that later copies of the document replace it.
    QString copyName;
    bool copyOnDisk = false;
    bool modified = false;
    // Changes that the copy on disk does not hold yet.
    bool pending = false;
    // A failed write waits for the next pause, or the longest wait without one.
    bool retrying = false;
    qint64 lastChange = 0;
    qint64 pendingSince = 0;
    QTimer timer;
    QList<QMetaObject::Connection> connections;
    // The text without reading the document, for the close.
    DocumentMirror mirror;
};

// One copy to write: the document's text, where it goes, and how far the write
// got. Holds no pointer into the document.
struct RecoveryStore::CopyJob
{
    QString text;
    QString copyPath;
    QString infoPath;
    QString originalPath;
    bool copyWritten = false;
    bool infoWritten = false;
};

namespace {

// How many batches of copies are still being written, for waitForCopies().
struct Unfinished
{
    QMutex mutex;
    QWaitCondition done;
    int batches = 0;
};

Unfinished &unfinished()
{
    static Unfinished state;
    return state;
}

// Workers for copies of a close, started once the close is over.
std::vector<std::function<void()>> &waitingWorkers()
{
    static std::vector<std::function<void()>> workers;
    return workers;
}

void startWaitingWorkers()
{
    std::vector<std::function<void()>> workers;
    {
        QMutexLocker locker(&unfinished().mutex);
        workers.swap(waitingWorkers());
    }
    for (std::function<void()> &worker : workers)
        QThreadPool::globalInstance()->start(std::move(worker));
}

// Counts a batch from its start until every member after it is gone, the
// lock included.
struct Registration
{
    Registration()
    {
        QMutexLocker locker(&unfinished().mutex);
        ++unfinished().batches;
    }
    ~Registration()
    {
        QMutexLocker locker(&unfinished().mutex);
        if (--unfinished().batches == 0)
            unfinished().done.wakeAll();
    }
    Q_DISABLE_COPY(Registration)
};

} // namespace

// The copies a discardAll() leaves to workers. The lock of the instance stays
// held until the last of them is written, so that no other instance takes them
// for the copies of one that no longer runs while they are being written.
struct RecoveryStore::CopyBatch
{
    Registration registration;
    std::shared_ptr<QLockFile> lock;
    QString folder;
    QString tag;
    bool firstCopies = false;
    std::vector<CopyJob> jobs;
    // Where a job has no text yet, its document's mirror gives it.
    std::vector<DocumentMirror> mirrors;
    std::atomic<size_t> next {0};
    std::atomic<size_t> left {0};
};

namespace {

const QRegularExpression copyPattern(QStringLiteral("^([0-9a-f]{8})-[0-9]+_.+$"));
const QRegularExpression infoPattern(QStringLiteral("^([0-9a-f]{8})-[0-9]+\\.info$"));
const QRegularExpression partialPattern(QStringLiteral("^\\.([0-9a-f]{8})-.+$"));

// Linux allows 255 bytes in a file name; the tag and the number in front take
// at most about 20 of them.
constexpr int maxNameBytes = 200;
constexpr int maxKeptSuffix = 16;

QString stemOf(const QString &copyName)
{
    return copyName.left(copyName.indexOf(QLatin1Char('_')));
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
    if (suffix.size() > maxKeptSuffix || suffix.size() == name.size() - 1)
        suffix.clear();
    QString base = suffix.isEmpty() ? name : name.left(name.size() - suffix.size() - 1);
    const QString end = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
    while (!base.isEmpty() && QFile::encodeName(base + end).size() > maxNameBytes) {
        base.chop(1);
        if (!base.isEmpty() && base.back().isHighSurrogate())
            base.chop(1);
    }
    return base + end;
}

// Writes a temporary file next to `target` and renames it over the target, so
// that the target is never seen half written. Temporary files are made with
// mode 0600 and keep it through the rename.
bool writeThroughTemporaryFile(const QString &folder, const QString &tag, const QString &target,
                               const QByteArray &bytes)
{
    QTemporaryFile file(folder + QStringLiteral("/.") + tag + QStringLiteral("-XXXXXX"));
    if (!file.open())
        return false;
    if (file.write(bytes) != bytes.size() || !file.flush())
        return false;
    if (std::rename(QFile::encodeName(file.fileName()).constData(),
                    QFile::encodeName(target).constData())
        != 0)
        return false;
    file.setAutoRemove(false);
    return true;
}

bool writeAll(int descriptor, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(descriptor, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}

// The same promise with fewer changes to the folder, which writers on other
// threads would otherwise queue for: the file is written without a name and
// linked once it is whole, straight under the target's name when that is new.
// Where the file system cannot make a file without a name, or the name cannot
// be linked, the temporary file above does the work.
bool writeAtomically(const QString &folder, const QString &tag, const QString &target,
                     const QByteArray &bytes)
{
    const int descriptor
        = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return writeThroughTemporaryFile(folder, tag, target, bytes);
    const QByteArray unnamed = "/proc/self/fd/" + QByteArray::number(descriptor);
    const QByteArray targetName = QFile::encodeName(target);
    bool written = writeAll(descriptor, bytes);
    bool linked = false;
    if (written) {
        linked = ::linkat(AT_FDCWD, unnamed.constData(), AT_FDCWD, targetName.constData(),
                          AT_SYMLINK_FOLLOW)
            == 0;
        if (!linked && errno == EEXIST) {
            const QByteArray temporary = QFile::encodeName(
                folder + QStringLiteral("/.") + tag + QLatin1Char('-')
                + QString::number(QRandomGenerator::global()->generate64(), 16));
            if (::linkat(AT_FDCWD, unnamed.constData(), AT_FDCWD, temporary.constData(),
                         AT_SYMLINK_FOLLOW)
                == 0) {
                linked = std::rename(temporary.constData(), targetName.constData()) == 0;
                if (!linked)
                    ::unlink(temporary.constData());
            }
        }
    }
    written = ::close(descriptor) == 0 && written;
    if (!written) {
        if (linked)
            ::unlink(targetName.constData());
        return false;
    }
    return linked || writeThroughTemporaryFile(folder, tag, target, bytes);
}

QByteArray infoText(const QString &originalPath)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QString time = now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate);
    const QString path = originalPath.isEmpty() ? QStringLiteral("(keine)") : originalPath;
    return (QStringLiteral("Zeit: ") + time + QStringLiteral("\nDatei: ") + path
            + QLatin1Char('\n'))
        .toUtf8();
}

} // namespace

void RecoveryStore::writeCopy(const QString &folder, const QString &tag, CopyJob &job)
{
    // The same text a save writes: lines separated by LF, every character kept.
    job.text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    const QByteArray bytes = job.text.toUtf8();
    job.text.clear();
    job.copyWritten = writeAtomically(folder, tag, job.copyPath, bytes);
    job.infoWritten
        = job.copyWritten && writeAtomically(folder, tag, job.infoPath, infoText(job.originalPath));
}

RecoveryStore::RecoveryStore(const QString &folder, QObject *parent)
    : QObject(parent)
    , folderPath(folder)
{
    clock.start();
    // An empty path would be the working folder to QDir.
    if (folderPath.isEmpty())
        return;
    // A tag that names nothing in the folder yet, so that no copy of an instance
    // that ran before can be taken for one of ours.
    const QDir dir(folderPath);
    do {
        instanceTag = QString::number(QRandomGenerator::system()->generate(), 16)
                          .rightJustified(8, QLatin1Char('0'));
    } while (dir.exists()
             && !dir.entryList({instanceTag + QLatin1Char('*'),
                                QLatin1Char('.') + instanceTag + QLatin1Char('*')},
                               QDir::Files | QDir::Hidden)
                     .isEmpty());
    removeOldCopies(true);
}

RecoveryStore::~RecoveryStore()
{
    discardAll();
}

QString RecoveryStore::defaultFolder()
{
    // Without a home folder there is no data folder, and no copies.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return data.isEmpty() ? QString() : data + QStringLiteral("/recovery");
}

void RecoveryStore::setPauseInterval(int ms)
{
    pauseMs = qMax(0, ms);
}

void RecoveryStore::setLongestWait(int ms)
{
    longestWaitMs = qMax(0, ms);
}

void RecoveryStore::watch(QTextDocument *document, const QString &originalPath, CopyAllowed allowed)
{
    if (!document || entries.count(document))
        return;
    auto owned = std::make_unique<Entry>();
    Entry *entry = owned.get();
    entry->document = document;
    entry->originalPath = originalPath;
    entry->allowed = std::move(allowed);
    entry->modified = document->isModified();
    entry->timer.setSingleShot(true);
    entries.emplace(document, std::move(owned));

    connect(&entry->timer, &QTimer::timeout, this, [this, entry] { onTimer(entry); });
    if (document->characterCount() - 1 <= DocumentMirror::maxLength)
        entry->mirror.reset(document->toRawText());
    entry->connections
        // One connection for both, as it runs on every key.
        << connect(document, &QTextDocument::contentsChange, this,
                   [this, entry](int position, int removed, int added) {
                       entry->mirror.follow(*entry->document, position, removed, added);
                       noteChange(entry);
                   })
        << connect(document, &QTextDocument::modificationChanged, this,
                   [this, entry](bool modified) { onModificationChanged(entry, modified); })
        // Without a discard the text is gone with the document; the copy of the
        // last pause stays.
        << connect(document, &QObject::destroyed, this, [this, entry] { stopWatching(entry); });
    noteChange(entry);
}

void RecoveryStore::setOriginalPath(QTextDocument *document, const QString &path)
{
    const auto found = entries.find(document);
    if (found == entries.end() || found->second->originalPath == path)
        return;
    Entry *entry = found->second.get();
    entry->originalPath = path;
    // The info next to an existing copy names the old path until the next copy.
    if (entry->copyOnDisk)
        noteChange(entry);
}

QString RecoveryStore::discard(QTextDocument *document)
{
    const auto found = entries.find(document);
    if (found == entries.end())
        return QString();
    Entry *entry = found->second.get();
    QString kept;
    if (entry->modified && entry->allowed && entry->allowed()
        && ((entry->copyOnDisk && !entry->pending) || write(entry)))
        kept = QDir(folderPath).filePath(entry->copyName);
    stopWatching(entry);
    return kept;
}

// Closing the window discards every document at once. A document whose mirror
// followed every change since it was last read need not be read again; the
// others are read here, as they are destroyed right after. The copies are made
// and written on two workers once the close is over (when the event loop runs
// again, or at the latest when the program waits for them before it exits):
// written while the window is being torn down, they would slow that down.
void RecoveryStore::discardAll()
{
    std::vector<Entry *> due;
    for (const auto &entry : entries) {
        Entry *candidate = entry.second.get();
        if (candidate->modified && (candidate->pending || !candidate->copyOnDisk)
            && candidate->allowed && candidate->allowed())
            due.push_back(candidate);
    }
    // The folder is mostly ready since the first change (see noteChange).
    if (!due.empty() && prepareFolder()) {
        auto batch = std::make_shared<CopyBatch>();
        batch->lock = instanceLock;
        batch->folder = folderPath;
        batch->tag = instanceTag;
        batch->left = due.size();
        for (Entry *entry : due) {
            batch->firstCopies = batch->firstCopies || !entry->copyOnDisk;
            CopyJob job = describeCopy(entry);
            // The mirror's length is the one check left to this moment.
            if (entry->mirror.isValid()
                && entry->mirror.size() == entry->document->characterCount() - 1) {
                batch->mirrors.push_back(entry->mirror);
            } else {
                job.text = entry->document->toRawText();
                batch->mirrors.emplace_back();
            }
            batch->jobs.push_back(std::move(job));
        }
        const auto work = [batch] {
            for (size_t index = batch->next++; index < batch->jobs.size(); index = batch->next++) {
                CopyJob &job = batch->jobs[index];
                if (batch->mirrors[index].isValid())
                    job.text = batch->mirrors[index].text();
                writeCopy(batch->folder, batch->tag, job);
                if (--batch->left == 0 && batch->firstCopies)
                    removeOldCopiesIn(batch->folder, batch->tag, {}, false);
            }
        };
        bool first = false;
        {
            QMutexLocker locker(&unfinished().mutex);
            first = waitingWorkers().empty();
            waitingWorkers().insert(waitingWorkers().end(), qMin<size_t>(due.size(), 2), work);
        }
        if (!QCoreApplication::instance())
            startWaitingWorkers();
        else if (first)
            QTimer::singleShot(0, QCoreApplication::instance(), &startWaitingWorkers);
    }
    while (!entries.empty())
        stopWatching(entries.begin()->second.get());
}

void RecoveryStore::waitForCopies()
{
    startWaitingWorkers();
    QMutexLocker locker(&unfinished().mutex);
    while (unfinished().batches > 0)
        unfinished().done.wait(&unfinished().mutex);
}

QString RecoveryStore::copyPath(QTextDocument *document) const
{
    const auto found = entries.find(document);
    if (found == entries.end() || found->second->copyName.isEmpty())
        return QString();
    return QDir(folderPath).filePath(found->second->copyName);
}

// Runs for every edit, so it only notes the time; the timer looks at it later.
void RecoveryStore::noteChange(Entry *entry)
{
    if (!entry->modified)
        return;
    entry->lastChange = clock.elapsed();
    if (!entry->pending) {
        entry->pending = true;
        entry->pendingSince = entry->lastChange;
    }
    // Making the folder and taking the lock cost about a millisecond, which the
    // close of a window whose first copies are all still due would otherwise add
    // to its own; right after the first edit is done, nobody waits for it. Once is
    // enough: where it fails, each copy tries again anyway.
    if (!instanceLock && !folderPreparedEarly) {
        folderPreparedEarly = true;
        QTimer::singleShot(0, this, [this] { prepareFolder(); });
    }
    if (!entry->timer.isActive() || entry->retrying) {
        entry->retrying = false;
        const qint64 waited = entry->lastChange - entry->pendingSince;
        entry->timer.start(int(qBound<qint64>(0, longestWaitMs - waited, qint64(pauseMs))));
    }
}

void RecoveryStore::onTimer(Entry *entry)
{
    if (!entry->pending)
        return;
    const qint64 now = clock.elapsed();
    const qint64 quiet = now - entry->lastChange;
    const qint64 waited = now - entry->pendingSince;
    if (quiet < pauseMs && waited < longestWaitMs) {
        entry->timer.start(int(qMin(pauseMs - quiet, longestWaitMs - waited)));
        return;
    }
    if (!entry->allowed || !entry->allowed()) {
        entry->pending = false;
        return;
    }
    if (write(entry)) {
        emit copyWritten(QDir(folderPath).filePath(entry->copyName));
        return;
    }
    entry->pendingSince = now;
    entry->retrying = true;
    entry->timer.start(longestWaitMs);
    emit copyFailed(entry->copyName.isEmpty() ? QString()
                                              : QDir(folderPath).filePath(entry->copyName));
}

void RecoveryStore::onModificationChanged(Entry *entry, bool modified)
{
    entry->modified = modified;
    if (modified) {
        noteChange(entry);
        return;
    }
    // Saved, or undone back to what was saved: nothing is left to recover.
    entry->timer.stop();
    entry->pending = false;
    entry->retrying = false;
    removeCopy(entry);
}

bool RecoveryStore::write(Entry *entry)
{
    if (!prepareFolder())
        return false;
    CopyJob job = describeCopy(entry);
    job.text = entry->document->toRawText();
    entry->mirror.reset(job.text);
    writeCopy(folderPath, instanceTag, job);
    if (finishCopy(entry, job))
        removeOldCopies(false);
    return job.infoWritten;
}

RecoveryStore::CopyJob RecoveryStore::describeCopy(Entry *entry)
{
    if (entry->copyName.isEmpty())
        entry->copyName = newCopyName(entry->originalPath);
    const QDir dir(folderPath);
    CopyJob job;
    job.copyPath = dir.filePath(entry->copyName);
    job.infoPath = dir.filePath(stemOf(entry->copyName) + QStringLiteral(".info"));
    job.originalPath = entry->originalPath;
    return job;
}

// Gives whether this was the document's first copy, so that the folder may now
// hold one copy too many.
bool RecoveryStore::finishCopy(Entry *entry, const CopyJob &job)
{
    if (!job.copyWritten)
        return false;
    const bool firstCopy = !entry->copyOnDisk;
    entry->copyOnDisk = true;
    if (!job.infoWritten)
        return false;
    entry->pending = false;
    entry->retrying = false;
    return firstCopy;
}

void RecoveryStore::removeCopy(Entry *entry)
{
    if (!entry->copyOnDisk)
        return;
    const QDir dir(folderPath);
    QFile::remove(dir.filePath(entry->copyName));
    QFile::remove(dir.filePath(stemOf(entry->copyName) + QStringLiteral(".info")));
    entry->copyOnDisk = false;
}

bool RecoveryStore::prepareFolder()
{
    if (folderPath.isEmpty())
        return false;
    const QByteArray native = QFile::encodeName(folderPath);
    struct stat status;
    if (::stat(native.constData(), &status) != 0) {
        if (!QDir().mkpath(QFileInfo(folderPath).absolutePath()))
            return false;
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return false;
        if (::stat(native.constData(), &status) != 0)
            return false;
    }
    if (!S_ISDIR(status.st_mode))
        return false;
    // The copies may hold secrets: no one else may even list them.
    if ((status.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        return false;

    const QString lockPath = QDir(folderPath).filePath(instanceTag + QStringLiteral(".lock"));
    // A lock file removed from under the instance protects nothing any more. Giving
    // up the lock removes its file, and Qt complains when there is none.
    if (instanceLock && !QFileInfo::exists(lockPath)) {
        QFile(lockPath).open(QIODevice::WriteOnly);
        instanceLock.reset();
    }
    if (!instanceLock) {
        auto lock = std::make_shared<QLockFile>(lockPath);
        lock->setStaleLockTime(0);
        if (!lock->tryLock(0))
            return false;
        instanceLock = std::move(lock);
    }
    return true;
}

QString RecoveryStore::newCopyName(const QString &originalPath)
{
    return QStringLiteral("%1-%2_%3")
        .arg(instanceTag)
        .arg(++lastSerial)
        .arg(boundedFileName(originalPath));
}

// Copies of instances that no longer run may go: those older than the age limit
// when `byAge` is set, then the oldest beyond the count limit. Our own copies of
// watched documents and every copy of another running instance stay, whatever
// their age, because their documents may still be open.
void RecoveryStore::removeOldCopies(bool byAge)
{
    QSet<QString> watched;
    for (const auto &entry : entries) {
        if (entry.second->copyOnDisk)
            watched.insert(entry.second->copyName);
    }
    removeOldCopiesIn(folderPath, instanceTag, watched, byAge);
}

void RecoveryStore::removeOldCopiesIn(const QString &folder, const QString &instanceTag,
                                      const QSet<QString> &watched, bool byAge)
{
    const QDir dir(folder);
    if (!dir.exists())
        return;
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::NoSort);

    QHash<QString, bool> running;
    const auto isRunning = [&](const QString &tag) {
        if (tag == instanceTag)
            return true;
        const auto known = running.constFind(tag);
        if (known != running.constEnd())
            return *known;
        const QString lockPath = dir.filePath(tag + QStringLiteral(".lock"));
        bool alive = false;
        if (QFileInfo::exists(lockPath)) {
            // A lock whose process is gone can be taken; giving it up removes it.
            QLockFile probe(lockPath);
            probe.setStaleLockTime(0);
            if (probe.tryLock(0))
                probe.unlock();
            else
                alive = true;
        }
        running.insert(tag, alive);
        return alive;
    };

    const auto removable = [&](const QFileInfo &copy, const QString &tag) {
        return tag == instanceTag ? !watched.contains(copy.fileName()) : !isRunning(tag);
    };
    const auto removeWithInfo = [&](const QFileInfo &copy) {
        QFile::remove(copy.filePath());
        QFile::remove(dir.filePath(stemOf(copy.fileName()) + QStringLiteral(".info")));
    };

    const QDateTime ageLimit = QDateTime::currentDateTime().addDays(-maxAgeDays);
    QList<QFileInfo> kept;
    for (const QFileInfo &file : files) {
        const QRegularExpressionMatch copy = copyPattern.match(file.fileName());
        if (!copy.hasMatch())
            continue;
        if (byAge && file.lastModified() < ageLimit && removable(file, copy.captured(1)))
            removeWithInfo(file);
        else
            kept.append(file);
    }

    if (kept.size() > maxCopies) {
        std::sort(kept.begin(), kept.end(), [](const QFileInfo &a, const QFileInfo &b) {
            return a.lastModified() < b.lastModified();
        });
        qsizetype excess = kept.size() - maxCopies;
        kept.removeIf([&](const QFileInfo &copy) {
            if (excess <= 0 || !removable(copy, copyPattern.match(copy.fileName()).captured(1)))
                return false;
            removeWithInfo(copy);
            --excess;
            return true;
        });
    }

    // What a killed instance left half done: an info without its copy, a copy
    // that was being written.
    QSet<QString> stems;
    for (const QFileInfo &copy : std::as_const(kept))
        stems.insert(stemOf(copy.fileName()));
    for (const QFileInfo &file : files) {
        const QString name = file.fileName();
        const QRegularExpressionMatch info = infoPattern.match(name);
        if (info.hasMatch() && !isRunning(info.captured(1))
            && !stems.contains(name.chopped(int(qstrlen(".info")))))
            QFile::remove(file.filePath());
        const QRegularExpressionMatch partial = partialPattern.match(name);
        if (partial.hasMatch() && !isRunning(partial.captured(1)))
            QFile::remove(file.filePath());
    }
}

void RecoveryStore::stopWatching(Entry *entry)
{
    for (const QMetaObject::Connection &connection : std::as_const(entry->connections))
        disconnect(connection);
    entries.erase(entry->document);
}
