#pragma once

#include <QAbstractFileIconProvider>
#include <QHash>
#include <QIcon>
#include <QString>

// The icons and type names of the tree's entries, looked up once for each kind of name. The
// tree asks for an icon for every row it paints, on the GUI thread; looking each one up in the
// MIME database by its name took milliseconds per hundred files.
class FileIconProvider : public QAbstractFileIconProvider
{
public:
    using QAbstractFileIconProvider::icon;
    QIcon icon(const QFileInfo &info) const override;
    QString type(const QFileInfo &info) const override;

    // For an entry already known to be a folder or a file: the file system is not asked, so
    // painting rows of a big folder costs no lookup of each entry on disk.
    QIcon entryIcon(const QString &fileName, bool isDir) const;

private:
    QIcon iconOf(const QString &key) const;

    mutable QHash<QString, QIcon> iconsByKey;
    mutable QHash<QString, QString> typesByKey;
};
