#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// The time by which the recovery store waits for pauses in typing: one timer for all
// documents, set for the one whose pause ends first. The program's clock is the event
// loop's; a test turns a clock of its own by hand, so that it never waits a pause out.
class RecoveryClock : public QObject
{
    Q_OBJECT

public:
    explicit RecoveryClock(QObject *parent = nullptr);

    // Milliseconds since the clock was made.
    virtual qint64 now() const;
    // Rings once now() has reached `time`, in place of any ring asked for before.
    virtual void ringAt(qint64 time);
    virtual void stopRinging();

signals:
    void rang();

private:
    QElapsedTimer elapsed;
    QTimer timer;
};
