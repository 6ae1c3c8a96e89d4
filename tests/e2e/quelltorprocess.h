#pragma once

#include <QProcess>
#include <QString>

// The editor's real executable, run on a given display with its own settings
// folder. The destructor ends a program that is still running.
class QuelltorProcess
{
public:
    QuelltorProcess(const QString &display, const QString &configHome);
    ~QuelltorProcess();

    QuelltorProcess(const QuelltorProcess &) = delete;
    QuelltorProcess &operator=(const QuelltorProcess &) = delete;

    bool start();
    bool isRunning() const;
    // Waits at most timeoutMs for the program to end by itself.
    bool waitForExit(int timeoutMs);
    void kill();

    bool exitedNormally() const;
    int exitCode() const;
    qint64 processId() const;
    // Everything the program printed, for failure messages.
    QString output();

    // The INI file the program keeps its settings in.
    QString settingsPath() const;

private:
    QProcess process;
    QString configHome;
    QString collected;
};
