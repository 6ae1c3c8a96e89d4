#pragma once

#include <QStringList>
#include <QWidget>

class QTabWidget;
class QVBoxLayout;
class Settings;

class EditorPanel : public QWidget
{
    Q_OBJECT

public:
    EditorPanel(Settings *settings, QWidget *parent = nullptr);

public slots:
    void openFile(QString filePath);
    void saveCurrentFile();
    void saveCurrentFileAs();
    void saveAllFiles();
    void setSearchRoot(QString path);
    void showSearchPanel();
    void showFileSearchPanel();
    void goToLine(QString filePath, int line);
    QStringList openFilePaths();
    QString activeFilePath();
    void restoreSession(QStringList files, QString activeFile);
    void undo();
    void redo();

signals:
    void currentFileSaved(QString filePath);

private:
    Settings *settings;
    QVBoxLayout *layout;
    QTabWidget *tabWidget;
};
