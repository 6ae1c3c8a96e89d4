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

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void onTabCloseRequested(int index);
    void onCurrentTabChanged(int index);

private:
    EditorTab *currentTab() const;
    // Tabs made but not yet in the tab widget, by the device and inode of their file.
    using PendingTabs = QHash<std::pair<quint64, quint64>, EditorTab *>;
    // With `holdWarnings`, what the load has to say waits for showHeldWarnings().
    // Null when the file is refused for its size.
    EditorTab *createTab(const QString &filePath, bool holdWarnings = false,
                         const PendingTabs &pending = {});
    // The tab other than `tab` that stands for `path` or edits the file it names
    // (another name of the same file, through a link), or null.
    EditorTab *tabHolding(const QString &path, const EditorTab *tab,
                          const PendingTabs &pending = {}) const;
    void showHeldWarningsOnceShown();
    void showHeldWarnings();
    void registerTab(EditorTab *tab);
    bool saveTab(EditorTab *tab);
    // The one place where a tab's path follows its editor's.
    void takeEditorPath(EditorTab *tab);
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
    // Warnings about restored files (title, text) that wait for the window to be shown.
    QList<std::pair<QString, QString>> heldWarnings;
};
