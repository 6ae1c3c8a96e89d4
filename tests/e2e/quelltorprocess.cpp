#include "quelltorprocess.h"

#include <QProcessEnvironment>

#include <csignal>
#include <sys/prctl.h>

QuelltorProcess::QuelltorProcess(const QString &display, const QString &configHome,
                                 const QString &dataHome, const QString &workingDirectory)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Qt's own file dialog, whatever desktop the test runs on: the flows type
    // into its fields.
    environment.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
    environment.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Qt's libraries are not instrumented, so their leaks are not ours; every
    // other sanitizer report still ends the program with a non-zero code.
    if (!environment.contains(QStringLiteral("ASAN_OPTIONS")))
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    process.setProcessEnvironment(environment);
    process.setProgram(QStringLiteral(QUELLTOR_EXECUTABLE));
    process.setWorkingDirectory(workingDirectory);
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Also when the test itself is killed (a CTest time-out), no program may stay.
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

QuelltorProcess::~QuelltorProcess()
{
    kill();
}

bool QuelltorProcess::start()
{
    process.start();
    return process.waitForStarted(30000);
}

bool QuelltorProcess::isRunning() const
{
    return process.state() != QProcess::NotRunning;
}

bool QuelltorProcess::waitForExit(int timeoutMs)
{
    if (process.state() == QProcess::NotRunning)
        return true;
    return process.waitForFinished(timeoutMs);
}

void QuelltorProcess::kill()
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill();
    process.waitForFinished(10000);
}

bool QuelltorProcess::exitedNormally() const
{
    return process.state() == QProcess::NotRunning && process.exitStatus() == QProcess::NormalExit;
}

int QuelltorProcess::exitCode() const
{
    return process.exitCode();
}

QString QuelltorProcess::output()
{
    collected += QString::fromLocal8Bit(process.readAll());
    return collected;
}
