#pragma once

#include "desktop.h"
#include "quelltorprocess.h"
#include "xvfbserver.h"

#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>

#include <memory>

// Polls `condition` until it holds or `timeoutMs` have passed, keeping the
// test's own event loop running meanwhile. The result is the last answer.
template<typename Condition>
bool waitUntil(Condition condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return condition();
        QTest::qWait(50);
    }
    return true;
}

// Everything one user flow runs in: a private X display, fresh settings and
// data folders, a project folder and the program itself. Destroying the session
// ends the program and the display, also when the flow failed half-way.
class FlowSession
{
public:
    FlowSession();
    ~FlowSession();

    FlowSession(const FlowSession &) = delete;
    FlowSession &operator=(const FlowSession &) = delete;

    // Each returns false with a reason in `error` when it fails.
    bool startDisplay(QString *error);
    // Starts the program and waits until its main window is shown and focused.
    bool launch(QString *error);
    // Ends the program through its quit key and checks that it exited cleanly.
    bool quit(QString *error);
    // Ends the program at once with SIGKILL and waits until it is gone.
    void kill();

    const Desktop &desktop() const { return *screen; }
    QString mainWindow() const { return window; }
    QString mainWindowTitle() const;
    QRect mainWindowGeometry() const;
    bool focusMainWindow() const;

    // A real folder for files and projects; empty at the start of the flow.
    QString projectPath() const;
    QString settingsPath() const;
    // Where the program keeps the copies of unsaved changes.
    QString recoveryPath() const;

    // The settings file as the program left it, read fresh on every call.
    QStringList storedKeys() const;
    QVariant storedValue(const QString &key) const;
    // Seeds the settings file before the next launch.
    void store(const QString &key, const QVariant &value) const;
    // Stores a session of open files with `active` as the current one, for the next launch.
    void storeSession(const QStringList &files, const QString &active) const;

    // Waits until a visible window with the given title exists and returns it.
    QString waitForWindow(const QString &titlePattern, int timeoutMs) const;

    // Generous enough for the sanitizer build, which starts several times slower.
    static constexpr int startTimeoutMs = 60000;
    static constexpr int reactionTimeoutMs = 20000;

private:
    QTemporaryDir configHome;
    QTemporaryDir dataHome;
    QTemporaryDir workDir;
    std::unique_ptr<XvfbServer> xvfb;
    std::unique_ptr<Desktop> screen;
    std::unique_ptr<QuelltorProcess> app;
    QString window;
};
