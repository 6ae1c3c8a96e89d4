#pragma once

#include <QFont>
#include <QObject>
#include <QSettings>
#include <QStringList>

// The one store of preferences and remembered state. Every accessor goes to QSettings at the
// moment it is called and keeps no copy of its own; QSettings itself holds the file's values in
// memory, writes changes back on its next sync (at the latest when this store is destroyed) and
// reads the file again when a sync finds that another program changed it.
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
