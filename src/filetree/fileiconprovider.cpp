#include "filetree/fileiconprovider.h"

#include <QFileInfo>
#include <QMimeDatabase>

QIcon FileIconProvider::icon(const QFileInfo &info) const
{
    return kindOf(info).icon;
}

QString FileIconProvider::type(const QFileInfo &info) const
{
    return kindOf(info).type;
}

// Files are told apart by the end of their name alone: names of their own, such as
// "Makefile", would each need a lookup, and a folder may hold a million different ones.
FileIconProvider::Kind FileIconProvider::kindOf(const QFileInfo &info) const
{
    const QString suffix = info.suffix().toLower();
    const QString key = info.isDir() ? QStringLiteral("/folder")
        : !info.isFile()             ? QStringLiteral("/other")
                                     : suffix;

    const auto known = kindsByKey.constFind(key);
    if (known != kindsByKey.constEnd())
        return *known;

    Kind kind;
    if (info.isDir()) {
        kind = {QAbstractFileIconProvider::icon(Folder), QAbstractFileIconProvider::type(info)};
    } else if (!info.isFile()) {
        kind = {QAbstractFileIconProvider::icon(File), QAbstractFileIconProvider::type(info)};
    } else {
        const QString name = suffix.isEmpty() ? QStringLiteral("x") : QStringLiteral("x.") + suffix;
        const QMimeType mime = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
        QIcon icon = QIcon::fromTheme(mime.iconName());
        if (icon.isNull())
            icon = QIcon::fromTheme(mime.genericIconName());
        if (icon.isNull())
            icon = QAbstractFileIconProvider::icon(File);
        kind = {icon, mime.comment()};
    }
    kindsByKey.insert(key, kind);
    return kind;
}
