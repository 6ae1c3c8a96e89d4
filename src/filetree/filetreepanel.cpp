#include "filetree/filetreepanel.h"

#include "core/plaintooltip.h"
#include "filetree/entryremover.h"
#include "filetree/fileiconprovider.h"
#include "filetree/projecttreemodel.h"
#include "filetree/projecttreeview.h"
#include "filetree/wrappedtext.h"

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QTextDocument>
#include <QTreeView>
#include <QVBoxLayout>

#include <sys/stat.h>

namespace {

// A folder that could not be emptied names this many of the entries that stayed.
constexpr qsizetype listedStayingEntries = 10;

// The widest run of a message without a place to wrap it, in pixels.
constexpr int maxMessageRunWidth = 500;

// "neu/" or "neu/." names a folder; cleaning the path drops what says so, and the file would
// be created under the folder's name.
bool endsAsFolder(const QString &name)
{
    const QString lastPart = name.section(QLatin1Char('/'), -1);
    return name.contains(QLatin1Char('/'))
        && (lastPart.isEmpty() || lastPart == QLatin1String(".")
            || lastPart == QLatin1String(".."));
}

// Which folder a path names, as the file system tells it.
bool identify(const QString &path, quint64 &device, quint64 &inode)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    device = status.st_dev;
    inode = status.st_ino;
    return true;
}

} // namespace

FileTreePanel::FileTreePanel(QWidget *parent)
    : QWidget(parent)
    , layout(new QVBoxLayout(this))
    , projectLabel(new QLabel(this))
    , treeView(new ProjectTreeView(this))
    , iconProvider(std::make_unique<FileIconProvider>())
    , model(new ProjectTreeModel(iconProvider.get(), this))
    , projectWatcher(new QFileSystemWatcher(this))
{
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    projectLabel->setContentsMargins(6, 4, 6, 4);
    projectLabel->setStyleSheet(QStringLiteral("font-weight: bold; background: palette(mid);"));
    projectLabel->setWordWrap(true);
    // A folder may be called "<b>x"; its name is shown as it is, never as markup.
    projectLabel->setTextFormat(Qt::PlainText);
    // Word wrap breaks only between words, so a long folder name would make the label, and
    // with it the whole tree, at least as wide as that name; the label takes the width it is
    // given and shortens what does not fit instead.
    projectLabel->setSizePolicy(QSizePolicy::Ignored, projectLabel->sizePolicy().verticalPolicy());
    projectLabel->installEventFilter(this);
    setHeaderText(tr("Kein Projekt geöffnet"));
    layout->addWidget(projectLabel);

    treeView->setAnimated(true);
    treeView->setIndentation(16);
    // Every row is one line of the same font, and a view that knows it need not measure
    // each of a folder's million rows to lay them out or to jump to the last.
    treeView->setUniformRowHeights(true);
    treeView->setSortingEnabled(true);
    treeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    treeView->setHeaderHidden(true);
    treeView->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(treeView);

    connect(projectWatcher, &QFileSystemWatcher::directoryChanged, this,
            &FileTreePanel::checkProjectFolder);
    connect(treeView, &QAbstractItemView::activated, this, &FileTreePanel::onItemActivated);
    connect(treeView, &QWidget::customContextMenuRequested, this,
            &FileTreePanel::onContextMenuRequested);
}

// The model, a child, would outlive the icon provider it paints its rows with.
FileTreePanel::~FileTreePanel()
{
    delete model;
}

void FileTreePanel::setRootPath(const QString &path)
{
    if (path.isEmpty()) {
        clearRootPath();
        return;
    }
    projectPath = path;
    const QString name = QDir(path).dirName();
    setHeaderText(name.isEmpty() ? path : name);

    // Starting from a detached view drops the current index, the selection and the expanded
    // folders of a previous project, so no operation can act on an entry of it.
    showNothing();
    if (QFileInfo(path).isDir()) {
        showModel();
        treeView->setRootIndex(model->setRootPath(path));
        watchProject();
    }
}

void FileTreePanel::clearRootPath()
{
    projectPath.clear();
    stopWatchingProject();
    showNothing();
    setHeaderText(tr("Kein Projekt geöffnet"));
}

bool FileTreePanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == projectLabel
        && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange))
        fitHeaderText();
    return QWidget::eventFilter(watched, event);
}

void FileTreePanel::setHeaderText(const QString &text)
{
    headerText = text;
    fitHeaderText();
}

// A word wider than the label is shortened in its middle, which keeps both ends of a folder
// name; the whole text is then offered as the tool tip.
void FileTreePanel::fitHeaderText()
{
    const int width = projectLabel->contentsRect().width();
    const QFontMetrics metrics = projectLabel->fontMetrics();
    QString shown = headerText;
    const QStringList words = headerText.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &word : words) {
        if (metrics.horizontalAdvance(word) > width) {
            shown = metrics.elidedText(headerText, Qt::ElideMiddle, width);
            break;
        }
    }
    projectLabel->setText(shown);
    projectLabel->setToolTip(shown == headerText ? QString() : plainToolTip(headerText));
}

// Renaming or moving the project folder, or a folder above it, shows in the folder that held
// it; the resolved path is followed too, for a project opened through a link.
void FileTreePanel::watchProject()
{
    stopWatchingProject();
    if (!identify(projectPath, projectDevice, projectInode))
        return;
    QStringList folders;
    const QString given = QDir::cleanPath(QDir(projectPath).absolutePath());
    for (QString folder : {given, QFileInfo(projectPath).canonicalFilePath()}) {
        while (!folder.isEmpty() && !folders.contains(folder)) {
            folders << folder;
            folder = QFileInfo(folder).path();
        }
    }
    projectWatcher->addPaths(folders);
}

void FileTreePanel::stopWatchingProject()
{
    const QStringList watched = projectWatcher->directories();
    if (!watched.isEmpty())
        projectWatcher->removePaths(watched);
}

// A project whose path names no longer the folder shown is gone, as if it had been deleted:
// the tree shows nothing below its header.
void FileTreePanel::checkProjectFolder()
{
    quint64 device = 0;
    quint64 inode = 0;
    if (identify(projectPath, device, inode) && device == projectDevice && inode == projectInode)
        return;
    stopWatchingProject();
    showNothing();
}

// Without a project the view is detached from the model, so that nothing of a previous project
// can be offered for creating or deleting. The empty root also stops the model from watching
// the folders shown before.
void FileTreePanel::showNothing()
{
    model->setRootPath(QString());
    if (treeView->model() == model) {
        QItemSelectionModel *previous = treeView->selectionModel();
        treeView->setModel(nullptr);
        delete previous;
    }
}

void FileTreePanel::showModel()
{
    QItemSelectionModel *previous = treeView->selectionModel();
    treeView->setModel(model);
    delete previous;
    // A new model resets the header, so the extra columns are hidden on every attach.
    for (int column = 1; column < model->columnCount(); ++column)
        treeView->hideColumn(column);
    treeView->sortByColumn(0, Qt::AscendingOrder);
    // A view without a current row makes its first row current when it gets the focus, and a
    // new file would then go into whatever folder is listed first. Setting no row on purpose
    // keeps it from choosing; a row becomes current when the user picks one.
    treeView->setCurrentIndex(QModelIndex());
}

void FileTreePanel::onItemActivated(QModelIndex index)
{
    const QString path = model->filePath(index);
    // Only regular files: a FIFO or device would block the editor when it reads it.
    if (QFileInfo(path).isFile())
        emit fileActivated(path);
}

void FileTreePanel::onContextMenuRequested(QPoint pos)
{
    QMenu menu(this);
    QAction *newFileAction = menu.addAction(tr("Neue Datei…"));
    QAction *newFolderAction = menu.addAction(tr("Neuer Ordner…"));
    menu.addSeparator();
    QAction *deleteAction = menu.addAction(tr("Löschen"));
    deleteAction->setEnabled(treeView->indexAt(pos).isValid());

    QAction *chosen = menu.exec(treeView->viewport()->mapToGlobal(pos));
    if (chosen == newFileAction)
        onNewFile();
    else if (chosen == newFolderAction)
        onNewFolder();
    else if (chosen == deleteAction)
        onDeleteEntry();
}

// The static QMessageBox functions take a text for markup when it looks like markup, and a
// path may well look like it. Paths are shown whole, however long.
QMessageBox::StandardButton FileTreePanel::showMessage(QMessageBox::Icon icon, const QString &title,
                                                       const QString &text,
                                                       QMessageBox::StandardButtons buttons,
                                                       QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, QString(), buttons, this);
    box.setTextFormat(Qt::PlainText);
    // A box grows up to half the screen's width before it wraps its text, and then up to the
    // longest run that cannot be wrapped, which a name of 255 bytes easily makes wider than
    // the screen.
    const int width = qMin(box.screen()->availableGeometry().width() / 2, maxMessageRunWidth);
    box.setText(WrappedText::wrap(text, box.fontMetrics(), width));
    box.setDefaultButton(defaultButton);
    return QMessageBox::StandardButton(box.exec());
}

// Empty when the dialog was cancelled or the name holds nothing but blanks.
QString FileTreePanel::askForName(const QString &title, const QString &label)
{
    bool accepted = false;
    const QString answer
        = QInputDialog::getText(this, title, label, QLineEdit::Normal, QString(), &accepted);
    return accepted ? answer.trimmed() : QString();
}

void FileTreePanel::onNewFile()
{
    const QString dir = targetDirectory();
    if (dir.isEmpty())
        return;

    const QString name = askForName(tr("Neue Datei"), tr("Dateiname:"));
    if (name.isEmpty())
        return;

    // Absolute and cleaned, so that the editor and the tree name the new file by the same
    // string.
    const QString path = QDir::cleanPath(QDir(dir).absoluteFilePath(name));
    if (endsAsFolder(name)) {
        const QString asFolder = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
        showMessage(QMessageBox::Critical, tr("Neue Datei"),
                    tr("Datei konnte nicht angelegt werden:\n%1").arg(asFolder));
        return;
    }
    if (!isInsideProject(path)) {
        showMessage(QMessageBox::Critical, tr("Neue Datei"),
                    tr("Datei konnte nicht angelegt werden:\n%1").arg(path));
        return;
    }
    // A dangling symbolic link does not "exist", yet writing through it would create its
    // target somewhere else.
    const QFileInfo existing(path);
    if (existing.exists() || existing.isSymLink()) {
        showMessage(QMessageBox::Warning, tr("Neue Datei"),
                    tr("Eine Datei mit diesem Namen existiert bereits:\n%1").arg(path));
        return;
    }

    // NewOnly never truncates a file that appeared after the check above.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        showMessage(QMessageBox::Critical, tr("Neue Datei"),
                    tr("Datei konnte nicht angelegt werden:\n%1").arg(path));
        return;
    }
    file.close();

    emit fileCreated(path);
    const QModelIndex created = model->index(path, 0);
    treeView->setCurrentIndex(created);
    treeView->scrollTo(created, QAbstractItemView::EnsureVisible);
}

void FileTreePanel::onNewFolder()
{
    const QString dir = targetDirectory();
    if (dir.isEmpty())
        return;

    const QString name = askForName(tr("Neuer Ordner"), tr("Ordnername:"));
    if (name.isEmpty())
        return;

    const QString path = QDir::cleanPath(QDir(dir).absoluteFilePath(name));
    if (!isInsideProject(path) || !QDir(dir).mkdir(name))
        showMessage(QMessageBox::Critical, tr("Neuer Ordner"),
                    tr("Ordner konnte nicht angelegt werden:\n%1").arg(path));
}

void FileTreePanel::onDeleteEntry()
{
    const QModelIndex current = treeView->currentIndex();
    if (!current.isValid())
        return;

    const QString path = model->filePath(current);
    const QFileInfo info(path);
    const QString kind = info.isDir() ? tr("Ordner") : tr("Datei");
    const QMessageBox::StandardButton answer
        = showMessage(QMessageBox::Question, tr("%1 löschen").arg(kind),
                      tr("%1 wirklich löschen?\n%2").arg(kind, path),
                      QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;

    // A link to a folder is removed as a link: following it would empty the folder it points
    // to, which may lie outside the project.
    const QStringList stayed = EntryRemover::remove(path);
    if (stayed.isEmpty())
        return;
    const QString title = tr("%1 löschen").arg(kind);
    if (stayed == QStringList {path}) {
        showMessage(QMessageBox::Warning, title,
                    tr("%1 konnte nicht gelöscht werden:\n%2").arg(kind, path));
        return;
    }
    QStringList listed = stayed.mid(0, listedStayingEntries);
    if (stayed.size() > listedStayingEntries)
        listed << tr("… und %1 weitere").arg(stayed.size() - listedStayingEntries);
    showMessage(QMessageBox::Warning, title,
                tr("%1 konnte nicht vollständig gelöscht werden:\n%2\n\nNicht gelöscht:\n%3")
                    .arg(kind, path, listed.join(QLatin1Char('\n'))));
}

QString FileTreePanel::targetDirectory() const
{
    if (projectPath.isEmpty())
        return QString();
    const QModelIndex current = treeView->currentIndex();
    if (!current.isValid())
        return projectPath;
    const QFileInfo info(model->filePath(current));
    return info.isDir() ? info.filePath() : info.absolutePath();
}

// Names are typed freely, so "../x", an absolute path or a link to a folder elsewhere could
// otherwise reach beyond the project folder. What counts is the folder that will hold the new
// entry as the file system resolves it, against the project folder resolved the same way; so
// the project folder itself is never inside, and a holding folder that is missing never is.
bool FileTreePanel::isInsideProject(const QString &path) const
{
    const QString root = QFileInfo(projectPath).canonicalFilePath();
    const QString holder = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    if (root.isEmpty() || holder.isEmpty())
        return false;
    return holder == root
        || holder.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}
