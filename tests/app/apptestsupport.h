#pragma once

#include "app/mainwindow.h"
#include "editor/editorpanel.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>

// Shared by the main window tests: the settings file, the menu commands and the tabs.
namespace AppTestSupport {

inline QString iniPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Quelltor/Quelltor.ini");
}

// The value of `key` in `[group]` as the settings file on disk holds it. A QSettings in
// this process would share the store's cache and see values that were never written.
inline QString storedOnDisk(const QString &group, const QString &key)
{
    QFile file(iniPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    const QString header = QLatin1Char('[') + group + QLatin1Char(']');
    bool inGroup = false;
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1Char('[')))
            inGroup = line == header;
        else if (inGroup && line.startsWith(key + QLatin1Char('=')))
            return line.mid(key.size() + 1);
    }
    return QString();
}

inline QAction *findCommand(MainWindow &window, const QString &text)
{
    const auto menus = window.menuBar()->actions();
    for (QAction *menuAction : menus) {
        const auto items = menuAction->menu()->actions();
        for (QAction *item : items) {
            if (item->text() == text)
                return item;
        }
    }
    return nullptr;
}

inline void trigger(MainWindow &window, const QString &text)
{
    QAction *command = findCommand(window, text);
    QVERIFY2(command, qPrintable(QStringLiteral("no command %1").arg(text)));
    command->trigger();
}

inline QTabWidget *tabs(MainWindow &window)
{
    return window.findChild<EditorPanel *>()->findChild<QTabWidget *>();
}

inline QPlainTextEdit *currentEditor(MainWindow &window)
{
    QWidget *page = tabs(window)->currentWidget();
    return page ? page->findChild<QPlainTextEdit *>() : nullptr;
}

inline QString writeFile(const QString &folder, const QString &name, const QByteArray &contents)
{
    const QString path = folder + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(contents);
    return path;
}

} // namespace AppTestSupport
