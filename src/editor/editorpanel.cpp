#include "editor/editorpanel.h"

#include "editor/codeeditor.h"
#include "editor/editortab.h"
#include "search/filesearchpanel.h"
#include "search/searchpanel.h"

#include <QFile>
#include <QFileInfo>
#include <QTabWidget>
#include <QTextBlock>
#include <QVBoxLayout>

namespace {

// A tab bar reads '&' as a mnemonic marker; doubling it shows the name as it is.
QString tabTitle(const QString &path)
{
    return QFileInfo(path).fileName().replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

EditorPanel::EditorPanel(Settings *settings, QWidget *parent)
    : QWidget(parent)
    , settings(settings)
    , panelLayout(new QVBoxLayout(this))
    , tabWidget(new QTabWidget(this))
    , searchPanel(new SearchPanel(this))
    , fileSearchPanel(new FileSearchPanel(this))
{
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);
    tabWidget->setTabsClosable(true);
    tabWidget->setMovable(true);
    tabWidget->setDocumentMode(true);
    searchPanel->hide();

    panelLayout->addWidget(tabWidget, 1);
    panelLayout->addWidget(searchPanel, 0);
    panelLayout->addWidget(fileSearchPanel, 0);

    connect(tabWidget, &QTabWidget::tabCloseRequested, this, &EditorPanel::onTabCloseRequested);
    connect(tabWidget, &QTabWidget::currentChanged, this, &EditorPanel::onCurrentTabChanged);
    connect(fileSearchPanel, &FileSearchPanel::fileLineRequested, this, &EditorPanel::goToLine);
}

void EditorPanel::openFile(QString filePath)
{
    if (EditorTab *open = tabsByPath.value(filePath)) {
        const int index = tabWidget->indexOf(open);
        if (index != -1) {
            tabWidget->setCurrentIndex(index);
            return;
        }
    }

    auto *tab = new EditorTab(tabWidget);
    tab->filePath = filePath;
    tab->editor = new CodeEditor(settings, tab);
    tab->editor->loadFile(filePath);
    tab->tabLayout->addWidget(tab->editor);

    const int index = tabWidget->addTab(tab, tabTitle(filePath));
    tabWidget->setCurrentIndex(index);
    tabWidget->setTabToolTip(index, filePath);
    tabsByPath.insert(filePath, tab);

    connect(tab->editor->document(), &QTextDocument::modificationChanged, this,
            [this, tab](bool changed) { updateTabTitle(tab, changed); });
    connect(tab->editor, &CodeEditor::fileSaved, this,
            [this, tab](const QString &path) { onFileSaved(tab, path); });
}

void EditorPanel::saveCurrentFile()
{
    if (EditorTab *tab = currentTab())
        saveTab(tab);
}

void EditorPanel::saveCurrentFileAs()
{
    EditorTab *tab = currentTab();
    if (!tab)
        return;
    tab->editor->saveFileAs();
    setTabPath(tab, tab->editor->filePath);
}

void EditorPanel::saveAllFiles()
{
    for (int i = 0; i < tabWidget->count(); ++i) {
        auto *tab = qobject_cast<EditorTab *>(tabWidget->widget(i));
        if (!tab || !tab->editor->document()->isModified())
            continue;
        saveTab(tab);
    }
}

void EditorPanel::setSearchRoot(QString path)
{
    fileSearchPanel->setSearchRoot(path);
}

void EditorPanel::showSearchPanel()
{
    fileSearchPanel->hide();
    searchPanel->activate();
}

void EditorPanel::showFileSearchPanel()
{
    searchPanel->hide();
    fileSearchPanel->activate();
}

void EditorPanel::goToLine(QString filePath, int line)
{
    openFile(filePath);
    EditorTab *tab = tabsByPath.value(filePath);
    if (!tab)
        return;
    tabWidget->setCurrentWidget(tab);

    CodeEditor *editor = tab->editor;
    // By block, not by layout line: a U+2028 inside a block starts a layout line of its own.
    const QTextBlock block = editor->document()->findBlockByNumber(line - 1);
    if (!block.isValid())
        return;
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::StartOfBlock, QTextCursor::MoveAnchor);
    editor->setTextCursor(cursor);
    editor->centerCursor();
    editor->setFocus(Qt::OtherFocusReason);
}

QStringList EditorPanel::openFilePaths()
{
    QStringList paths;
    for (int i = 0; i < tabWidget->count(); ++i) {
        if (auto *tab = qobject_cast<EditorTab *>(tabWidget->widget(i)))
            paths.append(tab->filePath);
    }
    return paths;
}

QString EditorPanel::activeFilePath()
{
    if (EditorTab *tab = currentTab())
        return tab->filePath;
    return QString();
}

void EditorPanel::restoreSession(QStringList files, QString activeFile)
{
    for (const QString &path : files) {
        if (QFile::exists(path))
            openFile(path);
    }
    if (activeFile.isEmpty())
        return;
    if (EditorTab *tab = tabsByPath.value(activeFile)) {
        const int index = tabWidget->indexOf(tab);
        if (index != -1)
            tabWidget->setCurrentIndex(index);
    }
}

void EditorPanel::undo()
{
    if (EditorTab *tab = currentTab())
        tab->editor->undo();
}

void EditorPanel::redo()
{
    if (EditorTab *tab = currentTab())
        tab->editor->redo();
}

void EditorPanel::onTabCloseRequested(int index)
{
    auto *tab = qobject_cast<EditorTab *>(tabWidget->widget(index));
    if (!tab)
        return;
    // Every key that leads to this tab goes, not only its current path: a tab that
    // was saved under another name must not be found as open after it is closed.
    tabsByPath.removeIf([tab](const auto &entry) { return entry.value() == tab; });
    tabWidget->removeTab(index);
    tab->deleteLater();
    EditorTab *current = currentTab();
    searchPanel->setEditor(current ? current->editor : nullptr);
}

void EditorPanel::onCurrentTabChanged(int)
{
    EditorTab *current = currentTab();
    searchPanel->setEditor(current ? current->editor : nullptr);
}

EditorTab *EditorPanel::currentTab() const
{
    return qobject_cast<EditorTab *>(tabWidget->currentWidget());
}

void EditorPanel::saveTab(EditorTab *tab)
{
    CodeEditor *editor = tab->editor;
    // A read-only editor holds a file whose bytes did not decode; only a copy may
    // be written, so it always asks for a name.
    if (!editor->filePath.isEmpty() && !editor->isReadOnly())
        editor->saveFile(editor->filePath);
    else
        editor->saveFileAs();
    setTabPath(tab, editor->filePath);
}

// The lookup follows the tab to its new path, so opening the file it was saved as
// shows this tab instead of a second one on the same file.
void EditorPanel::setTabPath(EditorTab *tab, const QString &path)
{
    tab->filePath = path;
    tabsByPath.removeIf([tab](const auto &entry) { return entry.value() == tab; });
    if (!path.isEmpty())
        tabsByPath.insert(path, tab);
}

void EditorPanel::updateTabTitle(EditorTab *tab, bool modified)
{
    const int index = tabWidget->indexOf(tab);
    if (index == -1)
        return;
    const QString name = tabTitle(tab->filePath);
    tabWidget->setTabText(index,
                          modified ? QString(QChar(0x25CF)) + QLatin1Char(' ') + name : name);
}

void EditorPanel::onFileSaved(EditorTab *tab, const QString &path)
{
    const int index = tabWidget->indexOf(tab);
    if (index != -1) {
        tabWidget->setTabText(index, tabTitle(path));
        tabWidget->setTabToolTip(index, path);
    }
    emit currentFileSaved(path);
}
