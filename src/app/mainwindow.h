/*
 * Declares the main window, which joins the project manager, the settings and the theme to the
 * file tree and the editor panel. Private build and restore steps run once, from the constructor,
 * and from then on the slots react to menu commands and project signals. Most collaborators are
 * only forward-declared, so including this header does not pull in theirs.
 */
#pragma once

#include <QKeySequence>
#include <QList>
#include <QMainWindow>
#include <memory>

class EditorPanel;
class FileTreePanel;
class ProjectManager;
class QAction;
class QMenu;
class QSplitter;
class RecoveryCopyWriter;
class Settings;
class ThemeManager;

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // `copyWriter` finishes the recovery copies of the closed window; see EditorPanel.
    explicit MainWindow(RecoveryCopyWriter *copyWriter = nullptr);
    // Must be defined where the types held by unique_ptr are complete.
    ~MainWindow() override;

    // The standard sequences of a command minus those another command claims explicitly,
    // so that no key is bound twice (Qt would run neither command on an ambiguous key).
    static QList<QKeySequence> withoutClaimed(const QList<QKeySequence> &standard,
                                              const QList<QKeySequence> &claimed);

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void onNewFile();
    void onOpenFile();
    void onOpenProject();
    void onCloseProject();
    void onSave();
    void onSaveAs();
    void onSaveAll();
    void onUndo();
    void onRedo();
    void onShowSearch();
    void onShowFileSearch();
    void onToggleDarkMode(bool checked);
    void onAbout();
    void onProjectOpened(QString path);
    void onProjectClosed();

private:
    void buildSplitter(RecoveryCopyWriter *copyWriter);
    void applyStoredFileTreeWidth();
    void buildMenus();
    void buildFileMenu();
    void buildEditMenu();
    void buildViewAndHelpMenus();
    // Adds an action to `menu` and connects its triggered signal to `slot` of this window.
    QAction *addCommand(QMenu *menu, const QString &text, void (MainWindow::*slot)());
    void makeConnections();
    void restoreWindowState();
    void restoreTheme();
    void restoreLastProject();
    void restoreOpenDocuments();

    // These three have no Qt parent and belong to the window alone. They are destroyed before the
    // base class deletes the child widgets, so a panel's destructor must not use the settings it
    // was given.
    std::unique_ptr<ProjectManager> projectManager;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<ThemeManager> themeManager;
    // The raw pointers from here on do not own anything: Qt's parent and child tree deletes the
    // widgets and actions. They stay null until the build steps have run.
    QSplitter *splitter = nullptr;
    FileTreePanel *fileTree = nullptr;
    EditorPanel *editorPanel = nullptr;
    QAction *newFileAction = nullptr;
    QAction *openFileAction = nullptr;
    QAction *openProjectAction = nullptr;
    QAction *closeProjectAction = nullptr;
    QAction *saveAction = nullptr;
    QAction *saveAsAction = nullptr;
    QAction *saveAllAction = nullptr;
    QAction *quitAction = nullptr;
    QAction *undoAction = nullptr;
    QAction *redoAction = nullptr;
    QAction *findAction = nullptr;
    QAction *findInFilesAction = nullptr;
    QAction *darkModeAction = nullptr;
    QAction *aboutAction = nullptr;
};
