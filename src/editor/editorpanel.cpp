#include "editor/editorpanel.h"

#include <QTabWidget>
#include <QVBoxLayout>

EditorPanel::EditorPanel(Settings *settings, QWidget *parent)
    : QWidget(parent)
    , settings(settings)
    , layout(new QVBoxLayout(this))
    , tabWidget(new QTabWidget(this))
{
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tabWidget, 1);
}

void EditorPanel::openFile(QString) { }
void EditorPanel::saveCurrentFile() { }
void EditorPanel::saveCurrentFileAs() { }
void EditorPanel::saveAllFiles() { }
void EditorPanel::setSearchRoot(QString) { }
void EditorPanel::showSearchPanel() { }
void EditorPanel::showFileSearchPanel() { }
void EditorPanel::goToLine(QString, int) { }
QStringList EditorPanel::openFilePaths()
{
    return {};
}
QString EditorPanel::activeFilePath()
{
    return {};
}
void EditorPanel::restoreSession(QStringList, QString) { }
void EditorPanel::undo() { }
void EditorPanel::redo() { }
