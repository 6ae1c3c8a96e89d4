#include "xvfbserver.h"

#include <QDeadlineTimer>

#include <csignal>
#include <sys/prctl.h>

XvfbServer::XvfbServer()
{
    process.setProgram(QStringLiteral("Xvfb"));
    // -displayfd 1 makes the server write its display number to its standard
    // output once it is ready for clients; that both finds a free display and
    // tells us when connecting is safe.
    process.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"),
                          QStringLiteral("-screen"), QStringLiteral("0"),
                          QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                          QStringLiteral("tcp"), QStringLiteral("-noreset")});
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // Also when the test itself is killed (a CTest time-out), no server may stay.
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

XvfbServer::~XvfbServer()
{
    stop();
}

bool XvfbServer::start(int timeoutMs)
{
    process.start();
    if (!process.waitForStarted(timeoutMs))
        return false;
    QDeadlineTimer deadline(timeoutMs);
    QByteArray reported;
    while (!reported.contains('\n')) {
        if (process.state() != QProcess::Running || deadline.hasExpired())
            return false;
        if (process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            reported += process.readAllStandardOutput();
    }
    bool ok = false;
    const int number = reported.trimmed().toInt(&ok);
    if (!ok)
        return false;
    displayName = QStringLiteral(":%1").arg(number);
    return true;
}

void XvfbServer::stop()
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

QString XvfbServer::errorText() const
{
    return process.errorString();
}
