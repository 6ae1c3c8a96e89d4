#pragma once

#include <QAbstractFileIconProvider>
#include <QHash>
#include <QIcon>
#include <QMutex>
#include <QString>

// The icons and type names of the tree's entries, looked up once for each kind of name. The
// model asks for both for every entry it lists, on the GUI thread; looking each one up in the
// MIME database by its name took milliseconds per hundred files, and a folder of a million
// files kept the window from answering for many seconds.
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

    // The model's file information gatherer asks from its own thread as well.
    mutable QMutex mutex;
    mutable QHash<QString, Kind> kindsByKey;
};
