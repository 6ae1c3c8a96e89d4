#pragma once

#include <QProcess>
#include <QString>

// The editor's real executable, run on a given display with its own settings
// and data folders. The destructor ends a program that is still running.
class QuelltorProcess
{
public:
    // The program runs in `workingDirectory`, where Qt's file dialogs start
    // when no folder has been remembered yet.
    QuelltorProcess(const QString &display, const QString &configHome, const QString &dataHome,
                    const QString &workingDirectory);
    ~QuelltorProcess();

    QuelltorProcess(const QuelltorProcess &) = delete;
    QuelltorProcess &operator=(const QuelltorProcess &) = delete;

    bool start();
    bool isRunning() const;
    // Waits at most timeoutMs for the program to end by itself.
    bool waitForExit(int timeoutMs);
    // Ends the program at once with SIGKILL, as a crash or a killed session would.
    void kill();

    bool exitedNormally() const;
    int exitCode() const;
    // Everything the program printed, for failure messages.
    QString output();

private:
    QProcess process;
    QString collected;
};
