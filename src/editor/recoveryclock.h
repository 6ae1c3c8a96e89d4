#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// The time by which the recovery store waits for pauses in typing: one timer for all
// documents, set for the one whose pause ends first.
class RecoveryClock : public QObject
{
    Q_OBJECT

public:
    explicit RecoveryClock(QObject *parent = nullptr);

    // Milliseconds since the clock was made.
    qint64 now() const;
    // Rings once now() has reached `time`, in place of any ring asked for before.
    void ringAt(qint64 time);
    void stopRinging();

signals:
    void rang();

private:
    QElapsedTimer elapsed;
    QTimer timer;
};
