#include "search/searchinfiles.h"

#include "search/textfilescanner.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

void searchInFiles(QPromise<QList<FileSearchPanel::Match>> &promise, QString root, QString term,
                   bool caseSensitive, bool wholeWord, bool useRegex, QStringList namePatterns)
{
    QList<FileSearchPanel::Match> matches;

    QString pattern = useRegex ? term : QRegularExpression::escape(term);
    // Deliberately no group around the pattern: in a regular expression an alternation binds
    // looser than the boundaries, so "foo|bar" becomes "\bfoo|bar\b".
    if (wholeWord)
        pattern = QStringLiteral("\\b") + pattern + QStringLiteral("\\b");
    const QRegularExpression expression(pattern,
                                        caseSensitive ? QRegularExpression::NoPatternOption
                                                      : QRegularExpression::CaseInsensitiveOption);
    if (!expression.isValid()) {
        promise.addResult(matches);
        return;
    }

    if (namePatterns.isEmpty())
        namePatterns << QStringLiteral("*");

    TextFileScanner scanner(expression, useRegex ? QString() : term, caseSensitive);
    const std::function<bool()> isCanceled = [&promise] {
        return promise.isCanceled();
    };
    // QDir::Files keeps out FIFOs, sockets, devices, hidden entries and links that point
    // nowhere, and without FollowSymlinks a link loop is never entered. It does let through
    // links to FIFOs and devices, though, whose reading could block or never end (/dev/zero);
    // the entry's file info tells them from links to regular files.
    QDirIterator it(root, namePatterns, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString filePath = it.next();
        if (promise.isCanceled())
            break;
        if (!it.fileInfo().isFile())
            continue;
        QFile file(filePath);
        // Unbuffered: the scanner reads large chunks itself, Qt's buffer would only copy them.
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text | QIODevice::Unbuffered))
            continue;
        if (!scanner.scan(file, filePath, matches, isCanceled))
            break;
    }
    promise.addResult(matches);
}
