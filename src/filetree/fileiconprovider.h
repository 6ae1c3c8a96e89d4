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

private:
    struct Kind
    {
        QIcon icon;
        QString type;
    };

    Kind kindOf(const QFileInfo &info) const;

    mutable QHash<QString, Kind> kindsByKey;
};
