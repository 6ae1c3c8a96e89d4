#pragma once

#include "search/filesearchpanel.h"

#include <QList>
#include <QPromise>
#include <QString>
#include <QStringList>

// Scans every file below root whose name fits one of namePatterns ("*" when there are none)
// and reports one record per line that the term matches, in the order in which the directory
// iterator delivers the files. Runs on a pool thread; it asks only its own promise whether the
// search has been canceled.
void searchInFiles(QPromise<QList<FileSearchPanel::Match>> &promise, QString root, QString term,
                   bool caseSensitive, bool wholeWord, bool useRegex, QStringList namePatterns);
