/*
 * Runs recovery writes on a small thread pool and counts what is still outstanding. The copies of
 * a close wait as queued workers until the event loop turns or someone waits for them, while
 * single syncs go to the pool at once. One mutex guards both the count and the queue, and a wait
 * ends when the count is back at zero.
 */
#include "editor/recoverycopywriter.h"

#include "editor/recoveryfolder.h"

#include <QCoreApplication>
#include <QTimer>

#include <atomic>

namespace {

constexpr int workersPerClose = 2;

} // namespace

RecoveryCopyWriter::Unfinished::Unfinished(RecoveryCopyWriter *writer)
    : writer(writer)
{
    QMutexLocker locker(&writer->mutex);
    ++writer->unfinished;
}

RecoveryCopyWriter::Unfinished::~Unfinished()
{
    // The wake-up happens under the mutex, so a waiter cannot go on and destroy the condition
    // while it is being signalled.
    QMutexLocker locker(&writer->mutex);
    if (--writer->unfinished == 0)
        writer->done.wakeAll();
}

RecoveryCopyWriter::RecoveryCopyWriter(QObject *parent)
    : QObject(parent)
{
    pool.setMaxThreadCount(workersPerClose);
}

RecoveryCopyWriter::~RecoveryCopyWriter()
{
    // The pool is declared before the mutex and the condition and so outlives them: workers still
    // running by then would use members already gone.
    waitForCopies();
}

void RecoveryCopyWriter::writeLater(std::shared_ptr<const RecoveryFolder> folder,
                                    std::vector<Copy> copies, bool firstCopies)
{
    if (copies.empty())
        return;
    struct Batch
    {
        explicit Batch(RecoveryCopyWriter *writer)
            : unfinished(writer)
        { }
        Unfinished unfinished;
        std::shared_ptr<const RecoveryFolder> folder;
        bool firstCopies = false;
        std::vector<Copy> copies;
        std::atomic<size_t> next {0};
        std::atomic<size_t> left {0};
    };
    auto batch = std::make_shared<Batch>(this);
    batch->folder = std::move(folder);
    batch->firstCopies = firstCopies;
    batch->copies = std::move(copies);
    batch->left = batch->copies.size();
    const auto work = [batch] {
        for (size_t index = batch->next++; index < batch->copies.size(); index = batch->next++) {
            Copy &copy = batch->copies[index];
            QString text = copy.mirror.isValid() ? copy.mirror.text() : std::move(copy.text);
            copy.mirror = DocumentMirror();
            batch->folder->writeCopy(copy.copyName, std::move(text), copy.originalPath,
                                     RecoveryFolder::Sync::Now);
            // This counts finished copies, not taken ones: the worker with the last index may be
            // done while the other still writes.
            if (--batch->left == 0) {
                batch->folder->syncNames();
                // No names are given as watched, so this instance's own copies can go too when
                // there are too many.
                if (batch->firstCopies)
                    batch->folder->removeOldCopies({}, false);
            }
        }
    };
    bool first = false;
    {
        QMutexLocker locker(&mutex);
        first = waitingWorkers.empty();
        waitingWorkers.insert(waitingWorkers.end(),
                              qMin<size_t>(batch->copies.size(), workersPerClose), work);
    }
    if (!QCoreApplication::instance())
        startWaitingWorkers();
    else if (first)
        QTimer::singleShot(0, this, [this] { startWaitingWorkers(); });
}

void RecoveryCopyWriter::sync(std::shared_ptr<const RecoveryFolder> folder, const QString &copyName)
{
    auto unfinished = std::make_shared<Unfinished>(this);
    pool.start([unfinished, folder = std::move(folder), copyName]() mutable {
        folder->syncCopy(copyName);
        // The order in which a lambda's captures are destroyed is unspecified, so the folder is
        // let go before the count can fall.
        folder.reset();
    });
}

void RecoveryCopyWriter::waitForCopies()
{
    // Workers left in the queue would keep the count above zero while this thread blocks.
    startWaitingWorkers();
    QMutexLocker locker(&mutex);
    while (unfinished > 0)
        done.wait(&mutex);
}

void RecoveryCopyWriter::startWaitingWorkers()
{
    std::vector<std::function<void()>> workers;
    {
        QMutexLocker locker(&mutex);
        workers.swap(waitingWorkers);
    }
    for (std::function<void()> &worker : workers)
        pool.start(std::move(worker));
}
