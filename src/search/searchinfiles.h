#pragma once

#include "search/filesearchpanel.h"

#include <QList>
#include <QPromise>
#include <QString>
#include <QStringList>

// The most records that the results show. The task collects one more, the next in scan order,
// when there is one, so that the panel can tell that more lines matched.
constexpr qsizetype shownMatchLimit = 100000;

// Scans every file below root whose name fits one of namePatterns ("*" when there are none)
// and reports one record per line that the term matches, in the order in which the directory
// iterator delivers the files, at most shownMatchLimit + 1 of them. Runs on a pool thread and
// fans the work out over the machine's cores; it asks only its own promise whether the search
// has been canceled.
void searchInFiles(QPromise<QList<FileSearchPanel::Match>> &promise, QString root, QString term,
                   bool caseSensitive, bool wholeWord, bool useRegex, QStringList namePatterns);
