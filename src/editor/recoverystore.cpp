#include "editor/recoverystore.h"

#include "editor/documentmirror.h"
#include "editor/recoveryclock.h"
#include "editor/recoverycopywriter.h"

#include <QDir>
#include <QList>
#include <QSet>
#include <QStandardPaths>
#include <QTextDocument>
#include <QTimer>

#include <vector>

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
    // When the clock is to look at the entry again; negative for never.
    qint64 wakeTime = -1;
    QList<QMetaObject::Connection> connections;
    // The text without reading the document, for the close.
    DocumentMirror mirror;
};

RecoveryStore::RecoveryStore(const QString &folder, QObject *parent)
    : RecoveryStore(folder, Options(), parent)
{ }

RecoveryStore::RecoveryStore(const QString &folder, const Options &options, QObject *parent)
    : QObject(parent)
    , folderPath(folder)
    , copyWriter(options.copyWriter)
    , clock(options.clock)
    , pauseMs(qMax(0, options.pauseMs))
    , longestWaitMs(qMax(0, options.longestWaitMs))
{
    if (!copyWriter) {
        ownCopyWriter = std::make_unique<RecoveryCopyWriter>();
        copyWriter = ownCopyWriter.get();
    }
    if (!clock) {
        ownClock = std::make_unique<RecoveryClock>();
        clock = ownClock.get();
    }
    connect(clock, &RecoveryClock::rang, this, &RecoveryStore::onClockRang);
    // An empty path would be the working folder.
    if (folderPath.isEmpty())
        return;
    instanceTag = RecoveryFolder::freshTag(folderPath);
    removeOldCopies();
}

RecoveryStore::~RecoveryStore()
{
    discardAll();
}

QString RecoveryStore::defaultFolder()
{
    // Without a home folder Qt takes the root for it, which is no folder of the user's.
    if (!QDir::isAbsolutePath(qEnvironmentVariable("XDG_DATA_HOME"))
        && qEnvironmentVariableIsEmpty("HOME"))
        return QString();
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
    entries.emplace(document, std::move(owned));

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
// and written by the copy writer once the close is over.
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
        std::vector<RecoveryCopyWriter::Copy> copies;
        bool firstCopies = false;
        for (Entry *entry : due) {
            firstCopies = firstCopies || !entry->copyOnDisk;
            nameCopy(entry);
            RecoveryCopyWriter::Copy copy;
            copy.copyName = entry->copyName;
            copy.originalPath = entry->originalPath;
            // The mirror's length is the one check left to this moment.
            if (entry->mirror.isValid()
                && entry->mirror.size() == entry->document->characterCount() - 1)
                copy.mirror = entry->mirror;
            else
                copy.text = entry->document->toRawText();
            copies.push_back(std::move(copy));
        }
        copyWriter->writeLater(openFolder, std::move(copies), firstCopies);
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

// Runs for every edit, so it only notes the time; the clock looks at it later.
void RecoveryStore::noteChange(Entry *entry)
{
    if (!entry->modified)
        return;
    entry->lastChange = clock->now();
    if (!entry->pending) {
        entry->pending = true;
        entry->pendingSince = entry->lastChange;
    }
    // Making the folder and taking the lock cost about a millisecond, which the
    // close of a window whose first copies are all still due would otherwise add
    // to its own; right after the first edit is done, nobody waits for it. Once is
    // enough: where it fails, each copy tries again anyway.
    if (!openFolder && !folderPreparedEarly) {
        folderPreparedEarly = true;
        QTimer::singleShot(0, this, [this] { prepareFolder(); });
    }
    if (entry->wakeTime < 0 || entry->retrying) {
        entry->retrying = false;
        const qint64 waited = entry->lastChange - entry->pendingSince;
        wakeAt(entry,
               entry->lastChange + qBound<qint64>(0, longestWaitMs - waited, qint64(pauseMs)));
    }
}

void RecoveryStore::wakeAt(Entry *entry, qint64 time)
{
    entry->wakeTime = time;
    ringForEarliest();
}

void RecoveryStore::ringForEarliest()
{
    qint64 earliest = -1;
    for (const auto &watched : entries) {
        const qint64 wake = watched.second->wakeTime;
        if (wake >= 0 && (earliest < 0 || wake < earliest))
            earliest = wake;
    }
    if (earliest < 0)
        clock->stopRinging();
    else
        clock->ringAt(earliest);
}

void RecoveryStore::onClockRang()
{
    const qint64 now = clock->now();
    std::vector<QTextDocument *> due;
    for (const auto &entry : entries) {
        if (entry.second->wakeTime >= 0 && entry.second->wakeTime <= now)
            due.push_back(entry.first);
    }
    for (QTextDocument *document : due) {
        // A signal of an earlier copy may have ended the watch.
        const auto found = entries.find(document);
        if (found == entries.end())
            continue;
        found->second->wakeTime = -1;
        onTimer(found->second.get());
    }
    // Also where the clock rang early.
    ringForEarliest();
}

void RecoveryStore::onTimer(Entry *entry)
{
    if (!entry->pending)
        return;
    const qint64 now = clock->now();
    const qint64 quiet = now - entry->lastChange;
    const qint64 waited = now - entry->pendingSince;
    if (quiet < pauseMs && waited < longestWaitMs) {
        wakeAt(entry, now + qMin(pauseMs - quiet, longestWaitMs - waited));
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
    wakeAt(entry, now + longestWaitMs);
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
    wakeAt(entry, -1);
    entry->pending = false;
    entry->retrying = false;
    removeCopy(entry);
}

bool RecoveryStore::write(Entry *entry)
{
    if (!prepareFolder())
        return false;
    nameCopy(entry);
    QString text = entry->document->toRawText();
    entry->mirror.reset(text);
    const RecoveryFolder::CopyResult result = openFolder->writeCopy(
        entry->copyName, std::move(text), entry->originalPath, RecoveryFolder::Sync::Later);
    // A power loss must not take the copy along; nobody waits for the disk here.
    if (result.copyWritten)
        copyWriter->sync(openFolder, entry->copyName);
    if (finishCopy(entry, result.copyWritten, result.infoWritten))
        removeOldCopies();
    if (!result.infoWritten)
        reportFailure(Problem::CannotWrite);
    else
        failing = false;
    return result.infoWritten;
}

void RecoveryStore::nameCopy(Entry *entry)
{
    if (entry->copyName.isEmpty())
        entry->copyName = RecoveryFolder::copyName(instanceTag, ++lastSerial, entry->originalPath);
}

// Gives whether this was the document's first copy, so that the folder may now
// hold one copy too many.
bool RecoveryStore::finishCopy(Entry *entry, bool copyWritten, bool infoWritten)
{
    if (!copyWritten)
        return false;
    const bool firstCopy = !entry->copyOnDisk;
    entry->copyOnDisk = true;
    if (!infoWritten)
        return false;
    entry->pending = false;
    entry->retrying = false;
    return firstCopy;
}

void RecoveryStore::removeCopy(Entry *entry)
{
    if (!entry->copyOnDisk)
        return;
    if (openFolder)
        openFolder->removeCopy(entry->copyName);
    entry->copyOnDisk = false;
}

bool RecoveryStore::prepareFolder()
{
    if (openFolder && openFolder->isCurrent())
        return true;
    // A lock removed from under the instance protects nothing any more: the folder
    // is opened and locked anew.
    openFolder.reset();
    RecoveryFolder::Problem problem = RecoveryFolder::Problem::None;
    openFolder = RecoveryFolder::open(folderPath, instanceTag, true, &problem);
    if (openFolder)
        return true;
    switch (problem) {
    case RecoveryFolder::Problem::NoPath:
        reportFailure(Problem::NoFolder);
        break;
    case RecoveryFolder::Problem::NotOwnFolder:
        reportFailure(Problem::NotOwnFolder);
        break;
    case RecoveryFolder::Problem::None:
    case RecoveryFolder::Problem::Unusable:
        reportFailure(Problem::CannotWrite);
        break;
    }
    return false;
}

void RecoveryStore::reportFailure(Problem problem)
{
    if (failing)
        return;
    failing = true;
    emit copiesStopped(problem, folderPath);
}

void RecoveryStore::removeOldCopies()
{
    QSet<QString> watched;
    for (const auto &entry : entries) {
        if (entry.second->copyOnDisk)
            watched.insert(entry.second->copyName);
    }
    if (openFolder) {
        openFolder->removeOldCopies(watched, false);
        return;
    }
    // At the start, before anything is written: the folder is only looked into.
    RecoveryFolder::Problem problem = RecoveryFolder::Problem::None;
    const auto existing = RecoveryFolder::open(folderPath, instanceTag, false, &problem);
    if (existing)
        existing->removeOldCopies(watched, true);
}

void RecoveryStore::stopWatching(Entry *entry)
{
    for (const QMetaObject::Connection &connection : std::as_const(entry->connections))
        disconnect(connection);
    QTextDocument *document = entry->document;
    wakeAt(entry, -1);
    entries.erase(document);
}
