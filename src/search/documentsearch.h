#pragma once

#include <QDeadlineTimer>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringView>

class QTextDocument;

// The find scan and the replace loops of the find/replace bar over one document.
// Matches are what a loop of QTextDocument::find calls from position 0 finds, each
// search starting at the end of the previous match and a zero-length match stepped
// over by one character, but they are collected from the text of the blocks directly
// and kept as plain positions, so no cursor per match weighs on the document.
class DocumentSearch
{
public:
    struct Match
    {
        int start = 0;
        int length = 0;
        int end() const { return start + length; }
        bool operator==(const Match &other) const
        {
            return start == other.start && length == other.length;
        }
    };

    DocumentSearch(const QString &text, bool caseSensitive, bool wholeWord, bool regex);

    // False for an empty search text and for an invalid expression: nothing is found.
    bool canMatch() const;

    // Whether both find the same matches in any document: the same text and options.
    bool operator==(const DocumentSearch &other) const;

    // An expression can make the engine backtrack for a long time on every line: past the
    // deadline the scan stops after the search it is in, and `complete` tells whether it
    // got to the end. A plain text search always does: its cost grows with the text alone.
    QList<Match> findAll(const QTextDocument *document,
                         QDeadlineTimer deadline = QDeadlineTimer::Forever,
                         bool *complete = nullptr) const;

    // Replaces the matches from `start` on, as one undo step, and returns how many.
    // With an `end` of 0 or more only matches that end by then are replaced; the end
    // moves along with the length changes. The replacement is inserted literally and
    // the next search starts behind it, so it is never searched again. Matches close to
    // each other in a line may be replaced by one edit, which takes a cursor between them
    // behind the last; a cursor at one of `keptPositions` moves as if each match were
    // replaced on its own: behind the replacement of a match it stands in or at, and by
    // the length changes before it.
    int replace(QTextDocument *document, const QString &replacement, int start = 0, int end = -1,
                const QList<int> &keptPositions = {}) const;

private:
    int matchIn(QStringView text, int offset, int *length, bool validText) const;
    int replaceBlockwise(QTextDocument *document, const QString &replacement, qsizetype lastBreak,
                         int start, int end, const QList<int> &keptPositions) const;
    int replaceByFind(QTextDocument *document, const QString &replacement, int start,
                      int end) const;

    QString needle;
    Qt::CaseSensitivity sensitivity;
    bool wholeWord;
    bool regex;
    QRegularExpression expression;
};
