#pragma once

#include <QProcess>
#include <QString>

// A private X server for one flow. The server picks a free display itself and
// reports it, so flows running side by side never share a screen.
class XvfbServer
{
public:
    XvfbServer();
    ~XvfbServer();

    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;

    // Starts the server and waits at most timeoutMs until it accepts clients.
    bool start(int timeoutMs);
    void stop();

    // ":N", empty until start() succeeded.
    QString display() const { return displayName; }
    QString errorText() const;

private:
    QProcess process;
    QString displayName;
};
