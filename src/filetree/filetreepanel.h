#pragma once

#include <QMessageBox>
#include <QModelIndex>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <memory>

class FileIconProvider;
class ProjectTreeModel;
class QFileSystemWatcher;
class QLabel;
class QTreeView;
class QVBoxLayout;

// The project folder as a tree: activating a file asks for it to be opened, and a context
// menu creates files and folders and deletes entries inside the project.
class FileTreePanel : public QWidget
{
    Q_OBJECT

public:
    explicit FileTreePanel(QWidget *parent = nullptr);
    ~FileTreePanel() override;

    void setRootPath(const QString &path);
    void clearRootPath();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void fileActivated(QString filePath);
    void fileCreated(QString filePath);

private slots:
    void onItemActivated(QModelIndex index);
    void onContextMenuRequested(QPoint pos);
    void onNewFile();
    void onNewFolder();
    void onDeleteEntry();

private:
    // The main window's "new file" command runs the same operation as the context menu.
    friend class MainWindow;

    QString targetDirectory() const;
    QString askForName(const QString &title, const QString &label);
    QMessageBox::StandardButton
    showMessage(QMessageBox::Icon icon, const QString &title, const QString &text,
                QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    bool isInsideProject(const QString &path) const;
    void showModel();
    void watchProject();
    void stopWatchingProject();
    void checkProjectFolder();
    void showNothing();
    void setHeaderText(const QString &text);
    void fitHeaderText();

    QVBoxLayout *layout;
    QLabel *projectLabel;
    QTreeView *treeView;
    std::unique_ptr<FileIconProvider> iconProvider;
    ProjectTreeModel *model;
    // Kept apart from the model's root path: a missing folder gets no root in the model, yet
    // new entries are still meant for it, never for the project shown before.
    QString projectPath;
    // The header's whole text; the label shows it shortened when a word does not fit.
    QString headerText;
    // A folder that was renamed or moved is still the same folder to the model's watches; the
    // project folder and the folders above it are watched to notice that the project's path
    // names no longer the folder that is shown.
    QFileSystemWatcher *projectWatcher;
    quint64 projectDevice = 0;
    quint64 projectInode = 0;
};
