#pragma once

#include "search/filesearchpanel.h"
#include "search/literalfinder.h"

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Scans the files below a folder on several threads and returns the matching lines in the
// order of a sequential scan: the files in the order in which QDirIterator (files only,
// subfolders, no hidden entries, links to folders not followed) delivers them, the lines of
// a file in ascending order. Folders are listed and files are read by whichever thread is
// free; the records are put in order as the files finish.
class ProjectFileScan
{
public:
    struct Setup
    {
        QString root;
        QStringList namePatterns; // wildcards, matched against the whole name in any case
        QString pattern;
        QRegularExpression::PatternOptions patternOptions;
        std::optional<LiteralFinder> finder;
        qsizetype recordLimit = 0; // no more records than this are collected
        int threads = 1;
        std::function<bool()> isCanceled;
    };

    // Returns the first records in scan order, at most recordLimit of them; an empty or
    // partial list when the search was canceled.
    static QList<FileSearchPanel::Match> run(const Setup &setup);
};
