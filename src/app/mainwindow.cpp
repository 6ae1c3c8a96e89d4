/*
 * Assembles the main window from the file tree and the editor panel, gives it its menus and passes
 * requests between the parts. The menu slots mostly hand the work to the editor panel, the file
 * tree or the project manager. What comes back as signals becomes status bar messages, a new
 * window title and a new root for the tree and the search. The constructor builds and connects
 * everything first and restores the stored state afterwards, so reopening the last project takes
 * the same path as opening one from the menu. closeEvent writes the window state and the list of
 * open files that the next start reads.
 */
#include "app/mainwindow.h"

#include "app/aboutdialog.h"
#include "core/projectmanager.h"
#include "core/settings.h"
#include "core/thememanager.h"
#include "editor/editorpanel.h"
#include "editor/recoverystore.h"
#include "filetree/filetreepanel.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>

namespace {

// The window keys go through a store of their own that lives only as long as one use.
std::unique_ptr<QSettings> openWindowStore()
{
    // Format, organisation and application are spelled out so that closeEvent and
    // restoreWindowState reach the same file. Destroying the returned object writes pending
    // changes to disk.
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("Quelltor"), QStringLiteral("Quelltor"));
}

// These are shared constants because buildFileMenu has to keep them away from Save As before the
// actions that carry the last three exist.
const QKeySequence openProjectKey(QStringLiteral("Ctrl+Shift+O"));
const QKeySequence saveAllKey(QStringLiteral("Ctrl+Shift+S"));
const QKeySequence findInFilesKey(QStringLiteral("Ctrl+Shift+F"));
const QKeySequence darkModeKey(QStringLiteral("Ctrl+Shift+D"));
// Redo's other common key, which not every desktop's standard Redo sequence includes.
const QKeySequence redoOtherKey(QStringLiteral("Ctrl+Y"));

// A stored width far outside any screen must not hand the whole window to the tree, and the
// editor side keeps enough room to stay usable whatever the tree's width.
constexpr int maxFileTreeWidth = 4096;
constexpr int minEditorWidth = 200;

} // namespace

// The order matters. buildSplitter passes the settings on and creates the panels that the later
// steps use, restoreTheme needs the action made by buildMenus, and restoreLastProject needs
// makeConnections, or the tree and the search would miss the projectOpened signal.
MainWindow::MainWindow(RecoveryCopyWriter *copyWriter)
    : projectManager(std::make_unique<ProjectManager>())
    , settings(std::make_unique<Settings>())
    , themeManager(std::make_unique<ThemeManager>())
{
    setWindowTitle(QStringLiteral("Quelltor"));
    // This also enlarges the new window to at least 900 by 600, so width() is already usable in
    // applyStoredFileTreeWidth.
    setMinimumSize(900, 600);
    buildSplitter(copyWriter);
    applyStoredFileTreeWidth();
    buildMenus();
    statusBar()->showMessage(tr("Bereit"));
    makeConnections();
    restoreWindowState();
    restoreTheme();
    restoreLastProject();
    restoreOpenDocuments();
}

// Defaulted here and not in the header, because destroying the unique_ptr members needs the
// complete types included above.
MainWindow::~MainWindow() = default;

// Keeps the order of `standard`. The result is empty when every sequence is claimed, and the
// command then has no key.
QList<QKeySequence> MainWindow::withoutClaimed(const QList<QKeySequence> &standard,
                                               const QList<QKeySequence> &claimed)
{
    QList<QKeySequence> free;
    for (const QKeySequence &sequence : standard) {
        if (!claimed.contains(sequence))
            free.append(sequence);
    }
    return free;
}

void MainWindow::buildSplitter(RecoveryCopyWriter *copyWriter)
{
    splitter = new QSplitter(Qt::Horizontal, this);
    setCentralWidget(splitter);
    fileTree = new FileTreePanel(splitter);
    editorPanel = new EditorPanel(settings.get(), splitter, copyWriter);
    splitter->addWidget(fileTree);
    splitter->addWidget(editorPanel);
    // With stretch factors 0 and 1 a change of the window's width goes to the editor, so the tree
    // keeps its width when restoreWindowState resizes the window later.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    // Needed besides the minimum width: a collapsible pane can be dragged shut whatever its
    // minimum is.
    splitter->setCollapsible(1, false);
    editorPanel->setMinimumWidth(minEditorWidth);
}

void MainWindow::applyStoredFileTreeWidth()
{
    // A negative stored value becomes 0, which hides the tree. In a window 900 wide, a stored 250
    // gives 250 and 650, while 5000 gives 4096 and 0; the splitter then raises the editor to its
    // minimum width and fits both into the space it has.
    const int treeWidth = qBound(0, settings->fileTreeWidth(), maxFileTreeWidth);
    splitter->setSizes({treeWidth, qMax(0, width() - treeWidth)});
}

void MainWindow::buildMenus()
{
    buildFileMenu();
    buildEditMenu();
    buildViewAndHelpMenus();
    // Only once every command has its keys is it known whether Ctrl+Y is still free.
    QList<QKeySequence> claimed;
    // The search is recursive, so it also finds actions the two panels own by now. It includes
    // redoAction itself: where the desktop's Redo is already Ctrl+Y, the key counts as claimed and
    // is not added twice.
    const auto actions = findChildren<QAction *>();
    for (const QAction *action : actions)
        claimed += action->shortcuts();
    // The standard key stays first in the list, as the first shortcut is the primary one.
    redoAction->setShortcuts(redoAction->shortcuts() + withoutClaimed({redoOtherKey}, claimed));
}

// Fits only slots without arguments, since the checked flag of triggered is dropped. The menu owns
// the action.
QAction *MainWindow::addCommand(QMenu *menu, const QString &text, void (MainWindow::*slot)())
{
    QAction *action = menu->addAction(text);
    connect(action, &QAction::triggered, this, slot);
    return action;
}

void MainWindow::buildFileMenu()
{
    QMenu *menu = menuBar()->addMenu(tr("&Datei"));
    newFileAction = addCommand(menu, tr("&Neue Datei…"), &MainWindow::onNewFile);
    newFileAction->setShortcut(QKeySequence::New);
    menu->addSeparator();
    openFileAction = addCommand(menu, tr("Datei &öffnen…"), &MainWindow::onOpenFile);
    openFileAction->setShortcut(QKeySequence::Open);
    openProjectAction = addCommand(menu, tr("&Projekt öffnen…"), &MainWindow::onOpenProject);
    openProjectAction->setShortcut(openProjectKey);
    closeProjectAction = addCommand(menu, tr("Projekt &schließen"), &MainWindow::onCloseProject);
    menu->addSeparator();
    saveAction = addCommand(menu, tr("&Speichern"), &MainWindow::onSave);
    saveAction->setShortcut(QKeySequence::Save);
    saveAsAction = addCommand(menu, tr("Speichern &unter…"), &MainWindow::onSaveAs);
    // Where the platform binds Save As to Ctrl+Shift+S, that key is dropped here in favour of Save
    // All. A new explicit key of this window that a platform might use for Save As has to join
    // this list.
    saveAsAction->setShortcuts(
        withoutClaimed(QKeySequence::keyBindings(QKeySequence::SaveAs),
                       {openProjectKey, saveAllKey, findInFilesKey, darkModeKey}));
    saveAllAction = addCommand(menu, tr("&Alles speichern"), &MainWindow::onSaveAll);
    saveAllAction->setShortcut(saveAllKey);
    menu->addSeparator();
    quitAction = menu->addAction(tr("&Beenden"));
    // In Qt 6, quit() closes the windows before it ends the event loop, so closeEvent stores the
    // session on this way out too.
    connect(quitAction, &QAction::triggered, qApp, &QCoreApplication::quit);
    quitAction->setShortcut(QKeySequence::Quit);
}

void MainWindow::buildEditMenu()
{
    QMenu *menu = menuBar()->addMenu(tr("&Bearbeiten"));
    undoAction = addCommand(menu, tr("&Rückgängig"), &MainWindow::onUndo);
    undoAction->setShortcut(QKeySequence::Undo);
    redoAction = addCommand(menu, tr("&Wiederholen"), &MainWindow::onRedo);
    redoAction->setShortcut(QKeySequence::Redo);
    menu->addSeparator();
    findAction = addCommand(menu, tr("&Suchen / Ersetzen…"), &MainWindow::onShowSearch);
    findAction->setShortcut(QKeySequence::Find);
    findInFilesAction = addCommand(menu, tr("In &Dateien suchen…"), &MainWindow::onShowFileSearch);
    findInFilesAction->setShortcut(findInFilesKey);
}

void MainWindow::buildViewAndHelpMenus()
{
    QMenu *view = menuBar()->addMenu(tr("&Ansicht"));
    darkModeAction = view->addAction(tr("&Dark Mode"));
    darkModeAction->setCheckable(true);
    // Uses toggled and not addCommand, because the slot needs the new check state.
    connect(darkModeAction, &QAction::toggled, this, &MainWindow::onToggleDarkMode);
    darkModeAction->setShortcut(darkModeKey);

    QMenu *help = menuBar()->addMenu(tr("&Hilfe"));
    aboutAction = addCommand(help, tr("&Über Quelltor…"), &MainWindow::onAbout);
}

void MainWindow::makeConnections()
{
    connect(projectManager.get(), &ProjectManager::projectOpened, this,
            &MainWindow::onProjectOpened);
    connect(projectManager.get(), &ProjectManager::projectClosed, this,
            &MainWindow::onProjectClosed);
    // Activating a file and creating one end in the same call, so a new file opens in the editor
    // at once.
    connect(fileTree, &FileTreePanel::fileActivated, editorPanel, &EditorPanel::openFile);
    connect(fileTree, &FileTreePanel::fileCreated, editorPanel, &EditorPanel::openFile);
    connect(editorPanel, &EditorPanel::currentFileSaved, this, [this](const QString &filePath) {
        statusBar()->showMessage(tr("Gespeichert: %1").arg(filePath), 3000);
    });
    // An empty path means that no copy was written, and the message says so. The timeouts in these
    // handlers are in milliseconds.
    connect(editorPanel, &EditorPanel::changesDiscarded, this, [this](const QString &copyPath) {
        statusBar()->showMessage(
            copyPath.isEmpty() ? tr("Änderungen verworfen, Kopie konnte nicht geschrieben werden")
                               : tr("Änderungen verworfen, Kopie: %1").arg(copyPath),
            6000);
    });
    connect(editorPanel->recoveryStore(), &RecoveryStore::copiesStopped, this,
            [this](RecoveryStore::Problem problem, const QString &folder) {
                QString text;
                switch (problem) {
                case RecoveryStore::Problem::NoFolder:
                    text = tr("Keine Kopien ungespeicherter Änderungen: kein Home-Ordner");
                    break;
                case RecoveryStore::Problem::NotOwnFolder:
                    text = tr("Keine Kopien ungespeicherter Änderungen: %1 ist kein eigener Ordner")
                               .arg(folder);
                    break;
                case RecoveryStore::Problem::CannotWrite:
                    text
                        = tr("Kopie ungespeicherter Änderungen konnte nicht geschrieben werden: %1")
                              .arg(folder);
                    break;
                }
                statusBar()->showMessage(text, 10000);
            });
    // With two panes there is one handle to move, and its position equals the width of the tree,
    // so it can be stored as it is. A tree dragged shut is stored as 0.
    connect(splitter, &QSplitter::splitterMoved, this,
            [this](int pos, int) { settings->setFileTreeWidth(pos); });
}

void MainWindow::restoreWindowState()
{
    const auto store = openWindowStore();
    if (store->contains(QStringLiteral("window/geometry")))
        restoreGeometry(store->value(QStringLiteral("window/geometry")).toByteArray());
    // The version 0 must match the one closeEvent passes to saveState, otherwise QMainWindow
    // rejects the stored state. The splitter is not part of it; the tree's width is kept in the
    // settings.
    if (store->contains(QStringLiteral("window/state")))
        restoreState(store->value(QStringLiteral("window/state")).toByteArray(), 0);
}

void MainWindow::restoreTheme()
{
    const bool dark = settings->darkMode();
    // Blocked so that restoring the check mark does not write the key back.
    darkModeAction->blockSignals(true);
    darkModeAction->setChecked(dark);
    darkModeAction->blockSignals(false);
    // With its signal blocked the action does not reach onToggleDarkMode, so the theme is applied
    // directly.
    themeManager->applyTheme(dark ? ThemeManager::Dark : ThemeManager::Light);
}

void MainWindow::restoreLastProject()
{
    const QString lastPath = settings->lastProjectPath();
    if (!lastPath.isEmpty())
        projectManager->openProject(lastPath);
}

void MainWindow::restoreOpenDocuments()
{
    const QString activeFile = settings->activeFile();
    editorPanel->restoreSession(settings->openFiles(), activeFile);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    {
        // The inner scope ends the store's life, and so writes the window keys, before the event
        // is accepted. The file list is read while the panel still exists.
        const auto store = openWindowStore();
        store->setValue(QStringLiteral("window/geometry"), saveGeometry());
        store->setValue(QStringLiteral("window/state"), saveState(0));
        settings->setOpenFiles(editorPanel->openFilePaths());
        settings->setActiveFile(editorPanel->activeFilePath());
    }
    // Accepted unconditionally: unsaved changes do not keep the window open.
    event->accept();
}

void MainWindow::onNewFile()
{
    // Only starts the creation; the new file reaches the editor through the tree's fileCreated
    // signal.
    fileTree->onNewFile();
}

void MainWindow::onOpenFile()
{
    const QString path
        = QFileDialog::getOpenFileName(this, tr("Datei öffnen"), settings->lastProjectPath());
    if (!path.isEmpty())
        editorPanel->openFile(path);
}

void MainWindow::onOpenProject()
{
    const QString folder
        = QFileDialog::getExistingDirectory(this, tr("Projektverzeichnis öffnen"),
                                            settings->lastProjectPath(), QFileDialog::ShowDirsOnly);
    // A cancelled dialog returns an empty string, which leaves the current project and the stored
    // path alone.
    if (folder.isEmpty())
        return;
    projectManager->openProject(folder);
    settings->setLastProjectPath(folder);
}

void MainWindow::onCloseProject()
{
    projectManager->closeProject();
}

void MainWindow::onSave()
{
    editorPanel->saveCurrentFile();
}

void MainWindow::onSaveAs()
{
    editorPanel->saveCurrentFileAs();
}

void MainWindow::onSaveAll()
{
    // The panel returns how many files it could not save, so 0 is the success case and 2 gives "2
    // Datei(en) nicht gespeichert".
    const int notSaved = editorPanel->saveAllFiles();
    if (notSaved == 0)
        statusBar()->showMessage(tr("Alle Dateien gespeichert"), 3000);
    else
        statusBar()->showMessage(tr("%1 Datei(en) nicht gespeichert").arg(notSaved), 3000);
}

void MainWindow::onUndo()
{
    editorPanel->undo();
}

void MainWindow::onRedo()
{
    editorPanel->redo();
}

void MainWindow::onShowSearch()
{
    editorPanel->showSearchPanel();
}

void MainWindow::onShowFileSearch()
{
    editorPanel->showFileSearchPanel();
}

void MainWindow::onToggleDarkMode(bool checked)
{
    themeManager->applyTheme(checked ? ThemeManager::Dark : ThemeManager::Light);
    settings->setDarkMode(checked);
}

void MainWindow::onAbout()
{
    // Lives on the stack although it has a parent: exec() blocks until the box closes, and the
    // destructor then detaches it from the window.
    AboutDialog dialog(this);
    dialog.exec();
}

void MainWindow::onProjectOpened(QString path)
{
    // Title, tree and search root have to change together; onProjectClosed resets the same three.
    setWindowTitle(QStringLiteral("Quelltor – %1").arg(path));
    fileTree->setRootPath(path);
    editorPanel->setSearchRoot(path);
    statusBar()->showMessage(tr("Projekt geöffnet: %1").arg(path), 4000);
}

void MainWindow::onProjectClosed()
{
    setWindowTitle(QStringLiteral("Quelltor"));
    fileTree->clearRootPath();
    editorPanel->setSearchRoot(QString());
    statusBar()->showMessage(tr("Projekt geschlossen"), 3000);
}
