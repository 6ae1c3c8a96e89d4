#pragma once

#include "editor/documentmirror.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QWaitCondition>

#include <functional>
#include <memory>
#include <vector>

class RecoveryFolder;

// Does the recovery work that nobody should wait for on worker threads: the copies a
// closing window leaves behind, and putting the copies written at the pauses on the
// disk. Whoever owns it (the program's main, a test) outlives the stores that hand it
// work; destroying it waits until all of that work is done.
class RecoveryCopyWriter : public QObject
{
public:
    // One copy to write. Holds no pointer into a document: where `mirror` is valid it
    // gives the text, otherwise `text` holds it.
    struct Copy
    {
        QString copyName;
        QString originalPath;
        QString text;
        DocumentMirror mirror;
    };

    explicit RecoveryCopyWriter(QObject *parent = nullptr);
    ~RecoveryCopyWriter() override;

    // Writes `copies` into `folder` on two workers once the event loop runs again (or
    // waitForCopies() is called), and keeps the folder's limits once they are all there
    // when `firstCopies` says the folder gains copies. The folder, and with it the
    // instance's lock, is held until the last copy is written, so that no other instance
    // takes them for the copies of one that no longer runs while they are written.
    void writeLater(std::shared_ptr<const RecoveryFolder> folder, std::vector<Copy> copies,
                    bool firstCopies);
    // Puts the copy `copyName` that was just written into `folder` on the disk.
    void sync(std::shared_ptr<const RecoveryFolder> folder, const QString &copyName);

    // Blocks until everything handed over is done, its hold on the folders included.
    void waitForCopies();

private:
    // Counts a piece of work from when it is handed over until every member after it
    // in its state is gone.
    class Unfinished
    {
    public:
        explicit Unfinished(RecoveryCopyWriter *writer);
        ~Unfinished();
        Unfinished(const Unfinished &) = delete;
        Unfinished &operator=(const Unfinished &) = delete;

    private:
        RecoveryCopyWriter *writer;
    };

    void startWaitingWorkers();

    QThreadPool pool;
    QMutex mutex;
    QWaitCondition done;
    int unfinished = 0;
    // Workers for the copies of a close, started once the close is over: written while
    // the window is being torn down, they would slow that down.
    std::vector<std::function<void()>> waitingWorkers;
};
