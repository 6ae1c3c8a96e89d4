#pragma once

#include <QHash>
#include <QStringList>
#include <QWidget>

class EditorTab;
class EditorTabWidget;
class FileSearchPanel;
class QVBoxLayout;
class RecoveryCopyWriter;
class RecoveryStore;
class SearchPanel;
class Settings;

// The right side of the main window: one tab per open file, with the find/replace
// bar and the search-in-files panel below the tabs.
class EditorPanel : public QWidget
{
    Q_OBJECT

public:
    // `copyWriter` writes the copies that the panel's documents leave when it goes; without
    // one the panel's store has its own, and the panel's destruction waits for it.
    EditorPanel(Settings *settings, QWidget *parent = nullptr,
                RecoveryCopyWriter *copyWriter = nullptr);
    ~EditorPanel() override;

    // Keeps the copies of the documents with unsaved changes.
    RecoveryStore *recoveryStore() const { return recovery; }

public slots:
    void openFile(QString filePath);
    void saveCurrentFile();
    void saveCurrentFileAs();
    // Returns the number of modified documents that were not saved.
    int saveAllFiles();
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
    // A tab with unsaved changes was closed; `copyPath` is where its text was
    // kept, or empty when no copy could be written.
    void changesDiscarded(QString copyPath);

private slots:
    void onTabCloseRequested(int index);
    void onCurrentTabChanged(int index);

private:
    EditorTab *currentTab() const;
    EditorTab *createTab(const QString &filePath);
    void registerTab(EditorTab *tab);
    bool saveTab(EditorTab *tab);
    void setTabPath(EditorTab *tab, const QString &path);
    bool isOpenInOtherTab(const QString &path, const EditorTab *tab) const;
    void updateTabTitle(EditorTab *tab, bool modified);
    void onFileSaved(EditorTab *tab, const QString &path);

    Settings *settings;
    QVBoxLayout *panelLayout;
    EditorTabWidget *tabWidget;
    SearchPanel *searchPanel;
    FileSearchPanel *fileSearchPanel;
    RecoveryStore *recovery;
    QHash<QString, EditorTab *> tabsByPath;
};
