#include "editor/recoveryclock.h"

#include <limits>

RecoveryClock::RecoveryClock(QObject *parent)
    : QObject(parent)
{
    elapsed.start();
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, &RecoveryClock::rang);
}

qint64 RecoveryClock::now() const
{
    return elapsed.elapsed();
}

// The timer may ring a little early; whoever listens looks at now() and asks again.
void RecoveryClock::ringAt(qint64 time)
{
    timer.start(int(qBound<qint64>(0, time - now(), qint64(std::numeric_limits<int>::max()))));
}

void RecoveryClock::stopRinging()
{
    timer.stop();
}
