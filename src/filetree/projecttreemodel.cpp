#include "filetree/projecttreemodel.h"

#include "filetree/fileiconprovider.h"
#include "filetree/sortwhilewanted.h"

#include <QCollatorSortKey>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMutex>
#include <QMutexLocker>
#include <QThreadPool>

#include <algorithm>
#include <iterator>
#include <numeric>

// One file or folder. A folder of a million entries holds a million of these, so a node keeps
// only what the tree needs and finds its path through its parents.
struct ProjectTreeModel::Node
{
    QString name;
    Node *parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;
    // Valid while the parent's rowsStale is off; renumbering after every change of a big
    // folder would cost more than the change.
    int row = 0;
    // Of the reading under way, 0 for none.
    quint32 ticket = 0;
    bool isDir = false;
    // Read at least once; until then the folder holds only entries asked for by their path.
    bool listed = false;
    // Changed on disk while it was being read, so its reading is out of date already.
    bool relist = false;
    bool rowsStale = false;
    bool watched = false;
};

struct ProjectTreeModel::Entry
{
    QString name;
    bool isDir = false;
};

// What a reading found, as the change to the rows the folder showed when it was asked for.
struct ProjectTreeModel::Listing
{
    struct Run
    {
        int row = 0;
        std::vector<std::unique_ptr<Node>> nodes;
    };

    quint32 ticket = 0;
    std::vector<int> removedRows; // ascending
    std::vector<Run> runs; // ascending; each row counts after the removals and earlier runs
};

// What the workers share with the model. The model may be gone before a reading ends; the
// reading then has nobody to report to. A new root makes every reading of the old one futile.
struct ProjectTreeModel::Shared
{
    void renew();
    bool outdates(quint64 reading);

    QMutex mutex;
    ProjectTreeModel *model = nullptr;
    quint64 generation = 0;
};

namespace {

QThreadPool *sharedWorkers()
{
    static QThreadPool pool;
    return &pool;
}

void useNaturalOrder(QCollator &collator)
{
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
}

// The tree's order: folders first, then names in natural order as `byName` compares them,
// asked only for entries of one kind, and names that it cannot tell apart by their
// characters, so that the order is total.
template<typename ByName>
bool inTreeOrder(bool isDir, const QString &name, bool otherIsDir, const QString &other,
                 ByName byName)
{
    if (isDir != otherIsDir)
        return isDir;
    const int order = byName();
    return order != 0 ? order < 0 : name < other;
}

// Past this many runs of rows removed and inserted, a folder's rows are replaced at once.
constexpr size_t maxRunsTold = 32;

size_t removalRuns(const std::vector<int> &rows)
{
    size_t runs = 0;
    for (size_t i = 0; i < rows.size(); ++i)
        runs += i == 0 || rows[i - 1] + 1 != rows[i] ? 1 : 0;
    return runs;
}

QString childPath(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

} // namespace

ProjectTreeModel::ProjectTreeModel(const FileIconProvider *iconProvider, QObject *parent,
                                   QThreadPool *workers)
    : QAbstractItemModel(parent)
    , iconProvider(iconProvider)
    , workers(workers ? workers : sharedWorkers())
    , shared(std::make_shared<Shared>())
    , watcher(new QFileSystemWatcher(this))
{
    shared->model = this;
    useNaturalOrder(collator);
    connect(watcher, &QFileSystemWatcher::directoryChanged, this,
            &ProjectTreeModel::onDirectoryChanged);
}

ProjectTreeModel::~ProjectTreeModel()
{
    QMutexLocker locker(&shared->mutex);
    shared->model = nullptr;
    ++shared->generation;
}

void ProjectTreeModel::Shared::renew()
{
    QMutexLocker locker(&mutex);
    ++generation;
}

bool ProjectTreeModel::Shared::outdates(quint64 reading)
{
    QMutexLocker locker(&mutex);
    return generation != reading;
}

QModelIndex ProjectTreeModel::setRootPath(const QString &path)
{
    // Rows go and come rather than the model being reset, which would also reset what the
    // view was told about its current row.
    shared->renew();
    if (root) {
        beginRemoveRows({}, 0, 0);
        pending.clear();
        const QStringList watched = watcher->directories();
        if (!watched.isEmpty())
            watcher->removePaths(watched);
        watchedFolders.clear();
        root.reset();
        endRemoveRows();
    }
    if (path.isEmpty())
        return {};
    beginInsertRows({}, 0, 0);
    root = std::make_unique<Node>();
    root->name = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    root->isDir = true;
    endInsertRows();
    requestListing(root.get());
    return indexOf(root.get());
}

QString ProjectTreeModel::rootPath() const
{
    return root ? root->name : QString();
}

QString ProjectTreeModel::filePath(const QModelIndex &index) const
{
    const Node *node = nodeOf(index);
    return node ? pathOf(node) : QString();
}

QModelIndex ProjectTreeModel::index(const QString &path, int column)
{
    if (!root || column != 0)
        return {};
    const QString wanted = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (wanted == root->name)
        return indexOf(root.get());
    const QString prefix = childPath(root->name, QString());
    if (!wanted.startsWith(prefix))
        return {};

    Node *node = root.get();
    for (const QString &name : wanted.mid(prefix.size()).split(QLatin1Char('/'))) {
        if (!node->isDir)
            return {};
        Node *child = childNamed(node, name, true);
        if (!child)
            child = childNamed(node, name, false);
        if (!child) {
            if (name.startsWith(QLatin1Char('.')))
                return {};
            const QFileInfo info(childPath(pathOf(node), name));
            if (!info.isDir() && !info.isFile())
                return {};
            child = insertEntry(node, name, info.isDir());
        }
        node = child;
    }
    return indexOf(node);
}

QModelIndex ProjectTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column != 0)
        return {};
    if (!parent.isValid())
        return row == 0 && root ? createIndex(0, 0, root.get()) : QModelIndex();
    Node *folder = nodeOf(parent);
    if (parent.column() != 0 || row >= int(folder->children.size()))
        return {};
    return createIndex(row, 0, folder->children[row].get());
}

QModelIndex ProjectTreeModel::parent(const QModelIndex &child) const
{
    const Node *node = nodeOf(child);
    if (!node || !node->parent)
        return {};
    return indexOf(node->parent);
}

int ProjectTreeModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return root ? 1 : 0;
    if (parent.column() != 0)
        return 0;
    return int(nodeOf(parent)->children.size());
}

int ProjectTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

// A folder not read yet may well hold something, so the tree offers to expand it.
bool ProjectTreeModel::hasChildren(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return bool(root);
    const Node *node = nodeOf(parent);
    return parent.column() == 0 && node->isDir && (!node->listed || !node->children.empty());
}

bool ProjectTreeModel::canFetchMore(const QModelIndex &parent) const
{
    const Node *node = nodeOf(parent);
    return node && node->isDir && !node->listed && node->ticket == 0;
}

void ProjectTreeModel::fetchMore(const QModelIndex &parent)
{
    if (canFetchMore(parent))
        requestListing(nodeOf(parent));
}

Qt::ItemFlags ProjectTreeModel::flags(const QModelIndex &index) const
{
    const Node *node = nodeOf(index);
    if (!node)
        return Qt::NoItemFlags;
    // The view asks this of every row it lays out; a file's answer spares it the question
    // whether the row is expanded.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable
        | (node->isDir ? Qt::NoItemFlags : Qt::ItemNeverHasChildren);
}

QVariant ProjectTreeModel::data(const QModelIndex &index, int role) const
{
    const Node *node = nodeOf(index);
    if (!node)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        if (!node->parent) {
            const QString name = QFileInfo(node->name).fileName();
            return name.isEmpty() ? node->name : name;
        }
        return node->name;
    case Qt::DecorationRole:
        return iconProvider->entryIcon(node->name, node->isDir);
    default:
        return {};
    }
}

ProjectTreeModel::Node *ProjectTreeModel::nodeOf(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<Node *>(index.internalPointer()) : nullptr;
}

QModelIndex ProjectTreeModel::indexOf(Node *node, int column) const
{
    return createIndex(rowOf(node), column, node);
}

int ProjectTreeModel::rowOf(Node *node) const
{
    Node *folder = node->parent;
    if (!folder)
        return 0;
    if (folder->rowsStale) {
        int row = 0;
        for (const std::unique_ptr<Node> &child : folder->children)
            child->row = row++;
        folder->rowsStale = false;
    }
    return node->row;
}

QString ProjectTreeModel::pathOf(const Node *node) const
{
    QStringList names;
    for (; node->parent; node = node->parent)
        names.prepend(node->name);
    QString path = node->name;
    for (const QString &name : std::as_const(names))
        path = childPath(path, name);
    return path;
}

// Where an entry of this name and kind stands or would stand among the folder's children, in
// the order of the workers' sort: behind every child it does not precede.
std::vector<std::unique_ptr<ProjectTreeModel::Node>>::iterator
ProjectTreeModel::placeAmongChildren(Node *folder, const QString &name, bool isDir) const
{
    return std::partition_point(
        folder->children.begin(), folder->children.end(), [&](const std::unique_ptr<Node> &child) {
            return !inTreeOrder(isDir, name, child->isDir, child->name,
                                [&] { return collator.compare(name, child->name); });
        });
}

ProjectTreeModel::Node *ProjectTreeModel::childNamed(Node *folder, const QString &name,
                                                     bool isDir) const
{
    const auto found = placeAmongChildren(folder, name, isDir);
    if (found == folder->children.begin())
        return nullptr;
    Node *candidate = std::prev(found)->get();
    return candidate->isDir == isDir && candidate->name == name ? candidate : nullptr;
}

ProjectTreeModel::Node *ProjectTreeModel::insertEntry(Node *folder, const QString &name, bool isDir)
{
    auto &children = folder->children;
    const auto at = placeAmongChildren(folder, name, isDir);
    const int row = int(at - children.begin());
    auto node = std::make_unique<Node>();
    node->name = name;
    node->parent = folder;
    node->isDir = isDir;
    Node *inserted = node.get();
    beginInsertRows(indexOf(folder), row, row);
    children.insert(at, std::move(node));
    folder->rowsStale = true;
    endInsertRows();
    // A reading under way was asked for without this entry and would take it out again.
    if (folder->ticket != 0) {
        pending.erase(folder->ticket);
        folder->ticket = 0;
        requestListing(folder);
    }
    return inserted;
}

void ProjectTreeModel::requestListing(Node *folder)
{
    if (folder->ticket != 0) {
        folder->relist = true;
        return;
    }
    const QString path = pathOf(folder);
    // Watched before it is read, so that no change slips in between.
    if (!folder->watched) {
        folder->watched = true;
        watcher->addPath(path);
        watchedFolders.insert(path, folder);
    }
    if (++lastTicket == 0)
        ++lastTicket;
    const quint32 ticket = lastTicket;
    folder->ticket = ticket;
    pending[ticket] = folder;

    std::vector<Entry> before;
    before.reserve(folder->children.size());
    for (const std::unique_ptr<Node> &child : folder->children)
        before.push_back({child->name, child->isDir});
    const quint64 generation = shared->generation;
    workers->start([shared = shared, generation, ticket, path, folder, before = std::move(before)] {
        readFolder(shared, generation, ticket, path, folder, before);
    });
}

// Runs on a worker: reads the folder, sorts it and works out how the rows shown before become
// the rows found now. The nodes for new entries are made here too; `folder` is only their
// parent to be, never looked at.
void ProjectTreeModel::readFolder(const std::shared_ptr<Shared> &shared, quint64 generation,
                                  quint32 ticket, const QString &path, Node *folder,
                                  const std::vector<Entry> &before)
{
    const auto futile = [&] {
        return shared->outdates(generation);
    };
    std::vector<Entry> found;
    // Hidden and system entries are sorted out below by name and type: asking the iterator to
    // do it would look up every entry's status, where the directory entry already tells
    // folders and files apart.
    QDirIterator entries(path,
                         QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        const QFileInfo info = entries.nextFileInfo();
        const QString name = info.fileName();
        if (name.startsWith(QLatin1Char('.')))
            continue;
        // Links count as what they lead to; links that lead nowhere and special files such
        // as FIFOs and sockets are not shown.
        if (info.isDir())
            found.push_back({name, true});
        else if (info.isFile())
            found.push_back({name, false});
        if ((found.size() & 0xfff) == 0 && futile())
            return;
    }

    std::vector<int> order(found.size());
    std::iota(order.begin(), order.end(), 0);
    const auto sortBy = [&](auto &&compare) {
        return sortWhileWanted(
            order,
            [&](int a, int b) {
                return inTreeOrder(found[a].isDir, found[a].name, found[b].isDir, found[b].name,
                                   [&] { return compare(a, b); });
            },
            [&] { return !futile(); });
    };
    QCollator collator;
    useNaturalOrder(collator);
    // Comparing sort keys is far cheaper than comparing names through the collator, and gives
    // the same order, except in the C locale: there the keys are the bare bytes, while the
    // collator ignores case.
    if (collator.locale().language() == QLocale::C) {
        if (!sortBy([&](int a, int b) { return collator.compare(found[a].name, found[b].name); }))
            return;
    } else {
        std::vector<QCollatorSortKey> keys;
        keys.reserve(found.size());
        for (const Entry &entry : found) {
            keys.push_back(collator.sortKey(entry.name));
            if ((keys.size() & 0xfff) == 0 && futile())
                return;
        }
        if (!sortBy([&](int a, int b) { return keys[a].compare(keys[b]); }))
            return;
    }

    // An entry shown before stays where it is as long as it keeps its place in the order;
    // everything else is removed or inserted.
    auto listing = std::make_shared<Listing>();
    listing->ticket = ticket;
    QHash<QString, int> rowsBefore;
    rowsBefore.reserve(qsizetype(before.size()));
    for (int row = 0; row < int(before.size()); ++row)
        rowsBefore.insert(before[row].name, row);
    std::vector<bool> kept(before.size(), false);
    int lastKept = -1;
    for (int row = 0; row < int(order.size()); ++row) {
        if ((row & 0xfff) == 0 && futile())
            return;
        Entry &entry = found[order[row]];
        const auto shown = rowsBefore.constFind(entry.name);
        if (shown != rowsBefore.constEnd() && *shown > lastKept
            && before[*shown].isDir == entry.isDir) {
            kept[*shown] = true;
            lastKept = *shown;
            continue;
        }
        auto &runs = listing->runs;
        if (runs.empty() || runs.back().row + int(runs.back().nodes.size()) != row)
            runs.push_back({row, {}});
        auto node = std::make_unique<Node>();
        node->name = std::move(entry.name);
        node->parent = folder;
        node->isDir = entry.isDir;
        runs.back().nodes.push_back(std::move(node));
    }
    for (int row = 0; row < int(before.size()); ++row) {
        if (!kept[row])
            listing->removedRows.push_back(row);
    }

    QMutexLocker locker(&shared->mutex);
    ProjectTreeModel *model = shared->model;
    if (model && shared->generation == generation) {
        QMetaObject::invokeMethod(
            model, [model, listing] { model->applyListing(listing); }, Qt::QueuedConnection);
    }
}

// Everything a reading found goes in at once, so that the current row, the selection and the
// expanded folders stay where they are.
void ProjectTreeModel::applyListing(const std::shared_ptr<Listing> &listing)
{
    const auto waiting = pending.find(listing->ticket);
    if (waiting == pending.end())
        return;
    Node *folder = waiting->second;
    pending.erase(waiting);
    folder->ticket = 0;
    // Listed before the rows are told: a view or a tester that asks to fetch the folder while
    // it hears of them would start a reading that compares with rows not yet in.
    folder->listed = true;

    if (removalRuns(listing->removedRows) + listing->runs.size() > maxRunsTold)
        replaceRows(folder, *listing);
    else
        tellRows(folder, *listing);

    const QString path = pathOf(folder);
    if (folder->relist) {
        folder->relist = false;
        requestListing(folder);
    }
    emit directoryLoaded(path);
}

// The removals run by run from the last, so that the rows of those before stay, then the
// insertions in order.
void ProjectTreeModel::tellRows(Node *folder, Listing &listing)
{
    const QModelIndex parent = indexOf(folder);
    auto &children = folder->children;
    const std::vector<int> &removed = listing.removedRows;
    for (size_t end = removed.size(); end > 0;) {
        size_t begin = end - 1;
        while (begin > 0 && removed[begin - 1] == removed[begin] - 1)
            --begin;
        const int first = removed[begin];
        const int last = removed[end - 1];
        beginRemoveRows(parent, first, last);
        for (int row = first; row <= last; ++row)
            forgetSubtree(children[row].get());
        children.erase(children.begin() + first, children.begin() + last + 1);
        folder->rowsStale = true;
        endRemoveRows();
        end = begin;
    }
    for (Listing::Run &run : listing.runs) {
        beginInsertRows(parent, run.row, run.row + int(run.nodes.size()) - 1);
        children.insert(children.begin() + run.row, std::make_move_iterator(run.nodes.begin()),
                        std::make_move_iterator(run.nodes.end()));
        folder->rowsStale = true;
        endInsertRows();
    }
}

// Each run told costs the view a pass over all the rows it shows and the folder a move of
// the rows behind it: every second file of a million removed would take minutes. The rows
// are put together anew in one pass instead and told as a new layout, which moves the
// indexes kept of them (the current row, the selection, the expanded folders) and lets go
// of those of removed entries and of everything below them.
void ProjectTreeModel::replaceRows(Node *folder, Listing &listing)
{
    const QPersistentModelIndex parent = indexOf(folder);
    emit layoutAboutToBeChanged({parent});
    auto &children = folder->children;
    // Asking a row numbers the rows afresh when changes have left them stale.
    if (!children.empty())
        rowOf(children.front().get());
    std::vector<bool> removed(children.size(), false);
    for (const int row : listing.removedRows)
        removed[size_t(row)] = true;

    // Of each index kept, the folder's entry it is or lies below (none for an index outside
    // the folder), and whether that entry goes.
    const QModelIndexList kept = persistentIndexList();
    std::vector<Node *> entryOf;
    std::vector<bool> goes;
    for (const QModelIndex &index : kept) {
        Node *entry = nodeOf(index);
        while (entry && entry->parent != folder)
            entry = entry->parent;
        entryOf.push_back(entry);
        goes.push_back(entry && removed[size_t(entry->row)]);
    }

    // Removed entries are freed only once no index kept points at them.
    std::vector<std::unique_ptr<Node>> gone;
    std::vector<std::unique_ptr<Node>> rows;
    auto run = listing.runs.begin();
    const auto insertRunsHere = [&] {
        for (; run != listing.runs.end() && size_t(run->row) == rows.size(); ++run)
            std::move(run->nodes.begin(), run->nodes.end(), std::back_inserter(rows));
    };
    for (size_t row = 0; row < children.size(); ++row) {
        if (removed[row]) {
            forgetSubtree(children[row].get());
            gone.push_back(std::move(children[row]));
            continue;
        }
        insertRunsHere();
        rows.push_back(std::move(children[row]));
    }
    insertRunsHere();
    children = std::move(rows);
    int number = 0;
    for (const std::unique_ptr<Node> &child : children)
        child->row = number++;
    folder->rowsStale = false;

    QModelIndexList from;
    QModelIndexList to;
    for (qsizetype i = 0; i < kept.size(); ++i) {
        const QModelIndex &index = kept.at(i);
        if (goes[size_t(i)]) {
            from << index;
            to << QModelIndex();
        } else if (entryOf[size_t(i)] && entryOf[size_t(i)] == nodeOf(index)) {
            from << index;
            to << createIndex(entryOf[size_t(i)]->row, index.column(), entryOf[size_t(i)]);
        }
    }
    changePersistentIndexList(from, to);
    emit layoutChanged({parent});
}

void ProjectTreeModel::forgetSubtree(Node *node)
{
    if (node->ticket != 0)
        pending.erase(node->ticket);
    if (node->watched) {
        const QString path = pathOf(node);
        watcher->removePath(path);
        watchedFolders.remove(path);
    }
    for (const std::unique_ptr<Node> &child : node->children)
        forgetSubtree(child.get());
}

void ProjectTreeModel::onDirectoryChanged(const QString &path)
{
    if (Node *folder = watchedFolders.value(path))
        requestListing(folder);
}
