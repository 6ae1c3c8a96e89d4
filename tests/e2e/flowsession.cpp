/*
 * Runs the program under test on its own X display, with temporary folders for its settings, data
 * and work. startDisplay() has to succeed before launch(), because the window calls use the
 * `screen` it creates. launch() remembers the main window's id in `window`, and the title,
 * geometry and focus calls pass that id to the display. The store and stored calls bypass the
 * program and work on the settings file in the same folder that launch() hands to it, so values
 * carry over from one launch to the next.
 */
#include "flowsession.h"

#include <QDir>
#include <QSettings>

namespace {

// The main window's title is "Quelltor", or "Quelltor – <folder>" with a project.
const QString mainWindowPattern = QStringLiteral("^Quelltor( – .*)?$");

} // namespace

FlowSession::FlowSession() = default;

FlowSession::~FlowSession()
{
    // The program goes first, while its display still exists; the temporary folders are members
    // and outlast both.
    app.reset();
    xvfb.reset();
}

bool FlowSession::startDisplay(QString *error)
{
    if (!configHome.isValid() || !dataHome.isValid() || !workDir.isValid()) {
        *error = QStringLiteral("cannot create temporary folders");
        return false;
    }
    if (!QDir(workDir.path()).mkpath(QStringLiteral("project"))) {
        *error = QStringLiteral("cannot create the project folder");
        return false;
    }
    xvfb = std::make_unique<XvfbServer>();
    if (!xvfb->start(startTimeoutMs)) {
        *error = QStringLiteral("Xvfb did not start: ") + xvfb->errorText();
        return false;
    }
    // Created only once the server runs, since it takes the display name from it.
    screen = std::make_unique<Desktop>(xvfb->display());
    return true;
}

bool FlowSession::launch(QString *error)
{
    // On a second launch the assignment destroys the previous process object, which kills a
    // program still running; the folders stay the same.
    app = std::make_unique<QuelltorProcess>(xvfb->display(), configHome.path(), dataHome.path(),
                                            workDir.path());
    window.clear();
    if (!app->start()) {
        *error = QStringLiteral("the program did not start");
        return false;
    }
    // A program that dies while starting ends the wait at once.
    waitUntil(
        [&] {
            const QStringList windows = screen->findWindows(mainWindowPattern);
            window = windows.isEmpty() ? QString() : windows.first();
            return !window.isEmpty() || !app->isRunning();
        },
        startTimeoutMs);
    // The wait also ends when the program exits, so only the id tells success from an early death.
    if (window.isEmpty()) {
        *error = QStringLiteral("no main window appeared; output: ") + app->output();
        return false;
    }
    if (!focusMainWindow()) {
        *error = QStringLiteral("cannot focus the main window");
        return false;
    }
    return true;
}

bool FlowSession::quit(QString *error)
{
    if (!focusMainWindow() || !screen->key(QStringLiteral("ctrl+q"))) {
        *error = QStringLiteral("cannot send the quit key");
        return false;
    }
    if (!app->waitForExit(startTimeoutMs)) {
        *error = QStringLiteral("the program did not end after Ctrl+Q");
        return false;
    }
    // A crash and a non-zero code both count as failure, so an error reported at exit fails the
    // flow too.
    if (!app->exitedNormally() || app->exitCode() != 0) {
        *error = QStringLiteral("the program ended with code %1; output: %2")
                     .arg(app->exitCode())
                     .arg(app->output());
        return false;
    }
    return true;
}

void FlowSession::kill()
{
    // Before the first launch there is no process and nothing happens.
    if (app)
        app->kill();
}

QString FlowSession::mainWindowTitle() const
{
    return screen->windowName(window);
}

QRect FlowSession::mainWindowGeometry() const
{
    return screen->windowGeometry(window);
}

bool FlowSession::focusMainWindow() const
{
    return screen->focus(window);
}

QString FlowSession::projectPath() const
{
    // A subfolder of the program's working directory, not that directory itself.
    return workDir.filePath(QStringLiteral("project"));
}

QString FlowSession::settingsPath() const
{
    return configHome.filePath(QStringLiteral("Quelltor/Quelltor.ini"));
}

QString FlowSession::recoveryPath() const
{
    return dataHome.filePath(QStringLiteral("Quelltor/Quelltor/recovery"));
}

QStringList FlowSession::storedKeys() const
{
    return QSettings(settingsPath(), QSettings::IniFormat).allKeys();
}

QVariant FlowSession::storedValue(const QString &key) const
{
    // A missing key gives an invalid QVariant.
    return QSettings(settingsPath(), QSettings::IniFormat).value(key);
}

void FlowSession::store(const QString &key, const QVariant &value) const
{
    // The local object writes its change to the file when it is destroyed, so the value is on disk
    // on return.
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.setValue(key, value);
}

void FlowSession::storeSession(const QStringList &files, const QString &active) const
{
    store(QStringLiteral("session/openFiles"), files);
    store(QStringLiteral("session/activeFile"), active);
}

QString FlowSession::waitForWindow(const QString &titlePattern, int timeoutMs) const
{
    QString found;
    waitUntil(
        [&] {
            const QStringList windows = screen->findWindows(titlePattern);
            // Overwritten on each poll, so a time-out returns an empty string; of several matches
            // the first is taken.
            found = windows.isEmpty() ? QString() : windows.first();
            return !found.isEmpty();
        },
        timeoutMs);
    return found;
}
