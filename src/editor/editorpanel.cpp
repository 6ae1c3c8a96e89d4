#include "editor/editorpanel.h"

#include "core/plaintooltip.h"
#include "editor/codeeditor.h"
#include "editor/editortab.h"
#include "editor/editortabwidget.h"
#include "editor/recoverystore.h"
#include "search/filesearchpanel.h"
#include "search/searchpanel.h"

#include <QFile>
#include <QFileInfo>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A tab bar reads '&' as a mnemonic marker; doubling it shows the name as it is.
QString tabTitle(const QString &path)
{
    return QFileInfo(path).fileName().replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

EditorPanel::EditorPanel(Settings *settings, QWidget *parent, RecoveryCopyWriter *copyWriter)
    : QWidget(parent)
    , settings(settings)
    , panelLayout(new QVBoxLayout(this))
    , tabWidget(new EditorTabWidget(this))
    , searchPanel(new SearchPanel(this))
    , fileSearchPanel(new FileSearchPanel(this))
    , recovery(new RecoveryStore(RecoveryStore::defaultFolder(),
                                 RecoveryStore::Options {copyWriter}, this))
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

// The tabs go after this body; their documents' last changes are copied while
// the documents still exist.
EditorPanel::~EditorPanel()
{
    recovery->discardAll();
}

void EditorPanel::openFile(QString filePath)
{
    if (EditorTab *open = tabsByPath.value(filePath)) {
        const int index = tabWidget->indexOf(open);
        if (index != -1) {
            tabWidget->setCurrentIndex(index);
            open->editor->setFocus(Qt::OtherFocusReason);
            return;
        }
    }

    EditorTab *tab = createTab(filePath);
    if (!tab)
        return;
    const int index = tabWidget->addTab(tab, tabTitle(filePath));
    tabWidget->setCurrentIndex(index);
    tabWidget->setTabToolTip(index, plainToolTip(filePath));
    registerTab(tab);
    // Whoever asked for the file (a double-click in the tree, a search hit) means to work
    // in it: the next keys belong to the document, not to the view that was clicked.
    tab->editor->setFocus(Qt::OtherFocusReason);
}

EditorTab *EditorPanel::createTab(const QString &filePath, bool holdWarnings,
                                  const PendingTabs &pending)
{
    auto *tab = new EditorTab(tabWidget);
    tab->filePath = filePath;
    tab->editor = new CodeEditor(settings, tab);
    if (holdWarnings) {
        tab->editor->setLoadWarningSink([this](const QString &title, const QString &text) {
            heldWarnings.append({title, text});
        });
    }
    const bool loaded = tab->editor->loadFile(filePath);
    // The tabs are looked up by path, so another name of an open file (a link, a
    // "./" in the path) would get a tab of its own: it may be read there, not edited.
    if (loaded) {
        if (const EditorTab *holder = tabHolding(filePath, tab, pending))
            tab->editor->keepReadOnlyBesides(holder->filePath);
    }
    tab->editor->setLoadWarningSink({});
    if (tab->editor->refusedAsTooLarge()) {
        delete tab;
        return nullptr;
    }
    tab->editor->setPathTakenCheck(
        [this, tab](const QString &path) { return isOpenInOtherTab(path, tab); });
    tab->tabLayout->addWidget(tab->editor);
    return tab;
}

void EditorPanel::registerTab(EditorTab *tab)
{
    tabsByPath.insert(tab->filePath, tab);
    connect(tab->editor->document(), &QTextDocument::modificationChanged, this,
            [this, tab](bool changed) { updateTabTitle(tab, changed); });
    connect(tab->editor, &CodeEditor::fileSaved, this,
            [this, tab](const QString &path) { onFileSaved(tab, path); });
    CodeEditor *editor = tab->editor;
    recovery->watch(editor->document(), tab->filePath, [editor] { return !editor->isReadOnly(); });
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
    takeEditorPath(tab);
}

int EditorPanel::saveAllFiles()
{
    int notSaved = 0;
    for (int i = 0; i < tabWidget->count(); ++i) {
        auto *tab = qobject_cast<EditorTab *>(tabWidget->widget(i));
        if (!tab || !tab->editor->document()->isModified())
            continue;
        if (!saveTab(tab))
            ++notSaved;
    }
    return notSaved;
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
    // The new tabs are added together: one by one, the tab bar would lay out every tab
    // again for each of them, and thousands of files would take minutes.
    QList<QWidget *> pages;
    QStringList titles;
    QHash<QString, EditorTab *> created;
    PendingTabs pendingFiles;
    EditorTab *last = nullptr;
    for (const QString &path : files) {
        if (!QFile::exists(path))
            continue;
        EditorTab *tab = created.value(path);
        if (!tab) {
            EditorTab *open = tabsByPath.value(path);
            tab = open && tabWidget->indexOf(open) != -1 ? open : nullptr;
        }
        if (!tab) {
            tab = createTab(path, true, pendingFiles);
            if (!tab)
                continue;
            const TextFile::Stamp file = TextFile::stampOf(path);
            if (file.exists && !tab->editor->isReadOnly())
                pendingFiles.insert({file.device, file.inode}, tab);
            created.insert(path, tab);
            pages.append(tab);
            titles.append(tabTitle(path));
        }
        last = tab;
    }

    const int first = tabWidget->addTabs(pages, titles);
    for (int i = 0; i < pages.size(); ++i) {
        auto *tab = static_cast<EditorTab *>(pages.at(i));
        tabWidget->setTabToolTip(first + i, plainToolTip(tab->filePath));
        registerTab(tab);
    }

    EditorTab *current = last;
    if (!activeFile.isEmpty()) {
        EditorTab *active = tabsByPath.value(activeFile);
        if (active && tabWidget->indexOf(active) != -1)
            current = active;
    }
    // The first keys typed after the start are meant for the document in front, not for the
    // tree, which comes first in the focus chain.
    if (current) {
        tabWidget->setCurrentWidget(current);
        current->editor->setFocus(Qt::OtherFocusReason);
    }
    showHeldWarningsOnceShown();
}

// A session is restored while the main window is built: a message box then would
// stand alone on an empty screen, before the window it is about.
void EditorPanel::showHeldWarningsOnceShown()
{
    if (heldWarnings.isEmpty())
        return;
    if (window()->isVisible())
        showHeldWarnings();
    else
        window()->installEventFilter(this);
}

bool EditorPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == window() && event->type() == QEvent::Show) {
        watched->removeEventFilter(this);
        // From the event loop, once the window is on the screen beneath them.
        QTimer::singleShot(0, this, &EditorPanel::showHeldWarnings);
    }
    return QWidget::eventFilter(watched, event);
}

void EditorPanel::showHeldWarnings()
{
    const QList<std::pair<QString, QString>> warnings = std::exchange(heldWarnings, {});
    for (const auto &[title, text] : warnings)
        CodeEditor::warn(window(), title, text);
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
    QTextDocument *document = tab->editor->document();
    const bool discardsChanges = document->isModified() && !tab->editor->isReadOnly();
    const QString copyPath = recovery->discard(document);
    // Every key that leads to this tab goes, not only its current path: a tab that
    // was saved under another name must not be found as open after it is closed.
    tabsByPath.removeIf([tab](const auto &entry) { return entry.value() == tab; });
    tabWidget->removeTab(index);
    tab->deleteLater();
    EditorTab *current = currentTab();
    searchPanel->setEditor(current ? current->editor : nullptr);
    if (discardsChanges)
        emit changesDiscarded(copyPath);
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

bool EditorPanel::saveTab(EditorTab *tab)
{
    CodeEditor *editor = tab->editor;
    // A read-only editor holds a file whose bytes did not decode; only a copy may
    // be written, so it always asks for a name.
    if (!editor->filePath.isEmpty() && !editor->isReadOnly())
        editor->saveFile(editor->filePath);
    else
        editor->saveFileAs();
    takeEditorPath(tab);
    // A failed write, a cancelled dialog and a refused name all leave the changes
    // unsaved.
    return !editor->document()->isModified();
}

// The lookup follows the tab to its new path, so opening the file it was saved as
// shows this tab instead of a second one on the same file.
void EditorPanel::takeEditorPath(EditorTab *tab)
{
    const QString &path = tab->editor->filePath;
    tab->filePath = path;
    recovery->setOriginalPath(tab->editor->document(), path);
    tabsByPath.removeIf([tab](const auto &entry) { return entry.value() == tab; });
    if (!path.isEmpty())
        tabsByPath.insert(path, tab);
}

bool EditorPanel::isOpenInOtherTab(const QString &path, const EditorTab *tab) const
{
    return tabHolding(path, tab) != nullptr;
}

EditorTab *EditorPanel::tabHolding(const QString &path, const EditorTab *tab,
                                   const PendingTabs &pending) const
{
    // One look at the disk for the path; each tab then compares device and inode.
    const TextFile::Stamp file = TextFile::stampOf(path);
    const auto holds = [&](EditorTab *other) {
        return other && other != tab && (other->filePath == path || other->editor->holdsFile(file));
    };
    for (int i = 0; i < tabWidget->count(); ++i) {
        auto *other = qobject_cast<EditorTab *>(tabWidget->widget(i));
        if (holds(other))
            return other;
    }
    if (file.exists)
        return pending.value({file.device, file.inode});
    return nullptr;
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
        tabWidget->setTabToolTip(index, plainToolTip(path));
    }
    emit currentFileSaved(path);
}
