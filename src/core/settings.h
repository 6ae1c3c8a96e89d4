#pragma once

#include <QFont>
#include <QObject>
#include <QSettings>
#include <QStringList>

// The one store of preferences and remembered state. Every accessor reads or writes
// the INI file at the moment it is called; nothing is cached here.
class Settings : public QObject
{
    Q_OBJECT

public:
    Settings();

    QFont editorFont() const;
    int tabSize() const;
    bool useSpacesForTabs() const;

    bool darkMode() const;
    void setDarkMode(bool enabled);

    QString lastProjectPath() const;
    void setLastProjectPath(const QString &path);

    int fileTreeWidth() const;
    void setFileTreeWidth(int width);

    QStringList openFiles() const;
    void setOpenFiles(const QStringList &files);

    QString activeFile() const;
    void setActiveFile(const QString &path);

signals:
    void settingsChanged();

private:
    QSettings store;
};
