#include "filetree/filetreepanel.h"

#include <QFileSystemModel>
#include <QLabel>
#include <QTreeView>
#include <QVBoxLayout>

FileTreePanel::FileTreePanel(QWidget *parent)
    : QWidget(parent)
    , layout(new QVBoxLayout(this))
    , projectLabel(new QLabel(tr("Kein Projekt geöffnet"), this))
    , treeView(new QTreeView(this))
    , model(new QFileSystemModel(this))
{
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(projectLabel);
    treeView->setModel(model);
    layout->addWidget(treeView);
}

void FileTreePanel::setRootPath(const QString &) { }
void FileTreePanel::clearRootPath() { }
void FileTreePanel::onNewFile() { }
