#include "editor/recoverystore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QHash>
#include <QLockFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTextDocument>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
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
};

// One copy to write: what the GUI thread takes from the document, and how far
// the write got. Holds no pointer into the document, so that it can be written
// on another thread.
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
bool writeAtomically(const QString &folder, const QString &tag, const QString &target,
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
    entry->connections << connect(document, &QTextDocument::contentsChanged, this,
                                  [this, entry] { noteChange(entry); })
                       << connect(document, &QTextDocument::modificationChanged, this,
                                  [this, entry](bool modified) {
                                      onModificationChanged(entry, modified);
                                  })
                       // Without a discard the text is gone with the document; the copy of the
                       // last pause stays.
                       << connect(document, &QObject::destroyed, this,
                                  [this, entry] { stopWatching(entry); });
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

// Closing the window discards every document at once. Only taking the texts
// has to happen on this thread; the due copies are written side by side on
// worker threads, and the close waits for all of them.
void RecoveryStore::discardAll()
{
    std::vector<Entry *> due;
    for (const auto &entry : entries) {
        Entry *candidate = entry.second.get();
        if (candidate->modified && (candidate->pending || !candidate->copyOnDisk)
            && candidate->allowed && candidate->allowed())
            due.push_back(candidate);
    }
    if (!due.empty()) {
        // Making the folder and taking the lock (at the first copy of a session)
        // go on while the texts are taken, and each copy is written while the
        // text of the next document is taken. Nothing here touches a document.
        QFuture<bool> folderReady = QtConcurrent::run([this] { return prepareFolder(); });
        std::vector<CopyJob> jobs(due.size());
        QList<QFuture<void>> writes;
        for (size_t i = 0; i < due.size(); ++i) {
            jobs[i] = takeCopy(due[i]);
            writes << QtConcurrent::run(
                [folderReady, folder = folderPath, tag = instanceTag, job = &jobs[i]] {
                    if (folderReady.result())
                        writeCopy(folder, tag, *job);
                });
        }
        for (QFuture<void> &running : writes)
            running.waitForFinished();
        bool firstCopy = false;
        for (size_t i = 0; i < due.size(); ++i)
            firstCopy = finishCopy(due[i], jobs[i]) || firstCopy;
        if (firstCopy)
            removeOldCopies(false);
    }
    while (!entries.empty())
        stopWatching(entries.begin()->second.get());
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
    CopyJob job = takeCopy(entry);
    writeCopy(folderPath, instanceTag, job);
    if (finishCopy(entry, job))
        removeOldCopies(false);
    return job.infoWritten;
}

RecoveryStore::CopyJob RecoveryStore::takeCopy(Entry *entry)
{
    if (entry->copyName.isEmpty())
        entry->copyName = newCopyName(entry->originalPath);
    const QDir dir(folderPath);
    CopyJob job;
    job.text = entry->document->toRawText();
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
        auto lock = std::make_unique<QLockFile>(lockPath);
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
    const QDir dir(folderPath);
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

    QSet<QString> watched;
    for (const auto &entry : entries) {
        if (entry.second->copyOnDisk)
            watched.insert(entry.second->copyName);
    }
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
