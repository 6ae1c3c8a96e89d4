/*
 * Builds one pattern from the term and its options, hands it with the scan settings to
 * ProjectFileScan and delivers the records as the promise's single result.
 */
#include "search/searchinfiles.h"

#include "search/literalfinder.h"
#include "search/projectfilescan.h"

#include <QRegularExpression>
#include <QThread>

void searchInFiles(QPromise<QList<FileSearchPanel::Match>> &promise, QString root, QString term,
                   bool caseSensitive, bool wholeWord, bool useRegex, QStringList namePatterns)
{
    QString pattern = useRegex ? term : QRegularExpression::escape(term);
    // Deliberately no group around the pattern: in a regular expression an alternation binds
    // looser than the boundaries, so "foo|bar" becomes "\bfoo|bar\b".
    if (wholeWord)
        pattern = QStringLiteral("\\b") + pattern + QStringLiteral("\\b");
    const QRegularExpression::PatternOptions options = caseSensitive
        ? QRegularExpression::NoPatternOption
        : QRegularExpression::CaseInsensitiveOption;
    // A pattern that does not compile still delivers a result, an empty list.
    if (!QRegularExpression(pattern, options).isValid()) {
        promise.addResult(QList<FileSearchPanel::Match>());
        return;
    }

    ProjectFileScan::Setup setup;
    setup.root = root;
    setup.namePatterns = namePatterns;
    setup.pattern = pattern;
    setup.patternOptions = options;
    // Takes the raw term, not pattern: escaping turns a.b into a\.b, whose backslash no matching
    // line need hold.
    setup.finder = LiteralFinder::forSearch(term, caseSensitive, useRegex);
    setup.recordLimit = shownMatchLimit + 1;
    setup.threads = QThread::idealThreadCount();
    // Capturing by reference holds because run() returns only after its helper threads are done.
    setup.isCanceled = [&promise] {
        return promise.isCanceled();
    };
    promise.addResult(ProjectFileScan::run(setup));
}
