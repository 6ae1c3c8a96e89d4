#pragma once

#include <QString>
#include <QStringList>

// Removes a file, a link or a folder with everything in it, without ever following a link, and
// tells what stayed. Removal goes on past a failure, so that as much as possible is gone.
class EntryRemover
{
public:
    // The entries that could not be removed: for a folder the deepest ones that stayed, not
    // the folders above them that stayed only because they still hold something. An entry
    // that another program removed meanwhile counts as removed. Empty when all is gone.
    static QStringList remove(const QString &path);
};
