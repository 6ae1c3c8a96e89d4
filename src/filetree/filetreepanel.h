#pragma once

#include <QModelIndex>
#include <QWidget>

class QFileSystemModel;
class QLabel;
class QTreeView;
class QVBoxLayout;

class FileTreePanel : public QWidget
{
    Q_OBJECT

public:
    explicit FileTreePanel(QWidget *parent = nullptr);

    void setRootPath(const QString &path);
    void clearRootPath();

signals:
    void fileActivated(QString filePath);
    void fileCreated(QString filePath);

private slots:
    void onNewFile();

private:
    // The main window's "new file" command runs the same operation as the context menu.
    friend class MainWindow;

    QVBoxLayout *layout;
    QLabel *projectLabel;
    QTreeView *treeView;
    QFileSystemModel *model;
};
