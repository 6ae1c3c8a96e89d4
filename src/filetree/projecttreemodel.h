#pragma once

#include <QAbstractItemModel>
#include <QCollator>
#include <QHash>
#include <QString>

#include <memory>
#include <unordered_map>
#include <vector>

class FileIconProvider;
class QFileSystemWatcher;
class QThreadPool;

// The project folder's files and folders for the tree, one column of names: folders before
// files, each in natural order. Folders are read when first asked for and read again when they
// change on disk; reading and sorting happen on worker threads, and the GUI thread only takes
// in the result, as rows removed and inserted, so that a folder of a million entries never
// keeps the window from answering.
class ProjectTreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    // Folders are read on `workers`, or on a pool the models share when it is null.
    explicit ProjectTreeModel(const FileIconProvider *iconProvider, QObject *parent = nullptr,
                              QThreadPool *workers = nullptr);
    ~ProjectTreeModel() override;

    // Shows the folder `path` afresh as the one top-level row and returns its index; an empty
    // path shows nothing.
    QModelIndex setRootPath(const QString &path);
    QString rootPath() const;
    QString filePath(const QModelIndex &index) const;
    // Also for an entry that exists but has not been read yet, such as a file just created;
    // invalid for what the tree leaves out (hidden and special entries) and for paths outside.
    QModelIndex index(const QString &path, int column = 0);

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

signals:
    // A folder's entries as read from disk are shown now, after its first reading and after
    // every reading again.
    void directoryLoaded(const QString &path);

private:
    struct Node;
    struct Entry;
    struct Listing;
    struct Shared;

    static void readFolder(const std::shared_ptr<Shared> &shared, quint64 generation,
                           quint32 ticket, const QString &path, Node *folder,
                           const std::vector<Entry> &before);

    Node *nodeOf(const QModelIndex &index) const;
    QModelIndex indexOf(Node *node, int column = 0) const;
    int rowOf(Node *node) const;
    QString pathOf(const Node *node) const;
    std::vector<std::unique_ptr<Node>>::iterator
    placeAmongChildren(Node *folder, const QString &name, bool isDir) const;
    Node *childNamed(Node *folder, const QString &name, bool isDir) const;
    Node *insertEntry(Node *folder, const QString &name, bool isDir);
    void requestListing(Node *folder);
    void applyListing(const std::shared_ptr<Listing> &listing);
    void tellRows(Node *folder, Listing &listing);
    void replaceRows(Node *folder, Listing &listing);
    void forgetSubtree(Node *node);
    void onDirectoryChanged(const QString &path);

    const FileIconProvider *iconProvider;
    QThreadPool *workers;
    std::shared_ptr<Shared> shared;
    QFileSystemWatcher *watcher;
    std::unique_ptr<Node> root;
    // Compares single names on the GUI thread, as the workers compare them when they sort.
    QCollator collator;
    // Folders whose reading is under way, by the ticket their result comes back with; a result
    // whose ticket is gone belongs to a folder no longer shown.
    std::unordered_map<quint32, Node *> pending;
    quint32 lastTicket = 0;
    QHash<QString, Node *> watchedFolders;
};
