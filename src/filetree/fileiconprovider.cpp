#include "filetree/fileiconprovider.h"

#include <QFileInfo>
#include <QMimeDatabase>

namespace {

// Keys that no suffix can be, as a suffix never holds a slash.
const QString folderKey = QStringLiteral("/folder");
const QString otherKey = QStringLiteral("/other");

QString suffixKey(const QString &fileName)
{
    return QFileInfo(fileName).suffix().toLower();
}

// Files are told apart by the end of their name alone: names of their own, such as
// "Makefile", would each need a lookup, and a folder may hold a million different ones.
QString keyOf(const QFileInfo &info)
{
    return info.isDir() ? folderKey : !info.isFile() ? otherKey : suffixKey(info.fileName());
}

QMimeType mimeTypeOf(const QString &suffix)
{
    const QString name = suffix.isEmpty() ? QStringLiteral("x") : QStringLiteral("x.") + suffix;
    return QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
}

} // namespace

QIcon FileIconProvider::icon(const QFileInfo &info) const
{
    return iconOf(keyOf(info));
}

QIcon FileIconProvider::entryIcon(const QString &fileName, bool isDir) const
{
    return iconOf(isDir ? folderKey : suffixKey(fileName));
}

QString FileIconProvider::type(const QFileInfo &info) const
{
    const QString key = keyOf(info);
    const auto known = typesByKey.constFind(key);
    if (known != typesByKey.constEnd())
        return *known;
    const QString type = key == folderKey || key == otherKey ? QAbstractFileIconProvider::type(info)
                                                             : mimeTypeOf(key).comment();
    typesByKey.insert(key, type);
    return type;
}

QIcon FileIconProvider::iconOf(const QString &key) const
{
    const auto known = iconsByKey.constFind(key);
    if (known != iconsByKey.constEnd())
        return *known;

    QIcon icon;
    if (key == folderKey) {
        icon = QAbstractFileIconProvider::icon(Folder);
    } else if (key != otherKey) {
        const QMimeType mime = mimeTypeOf(key);
        icon = QIcon::fromTheme(mime.iconName());
        if (icon.isNull())
            icon = QIcon::fromTheme(mime.genericIconName());
    }
    if (icon.isNull())
        icon = QAbstractFileIconProvider::icon(File);
    iconsByKey.insert(key, icon);
    return icon;
}
