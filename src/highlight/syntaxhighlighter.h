#pragma once

#include "highlight/highlightingrule.h"
#include "highlight/highlightstyle.h"
#include "highlight/ruleplan.h"

#include <QList>
#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QVarLengthArray>

#include <utility>

// Table-driven highlighter: an ordered rule list, later rules winning where
// matches overlap, and an optional multi-line comment carried by the block state.
//
// A line longer than colouredLineLength UTF-16 units is coloured as if it ended
// after that many units, and nothing beyond them gets a colour; the multi-line
// comments (and the PHP regions) are still followed through the whole line, so
// that the state at its end, and the lines after it, are as without the limit.
// Without it a minified file of one line of megabytes would be given hundreds of
// thousands of colour changes, which the text layout cannot paint in useful time.
class SyntaxHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT

public:
    explicit SyntaxHighlighter(QTextDocument *parent = nullptr);
    ~SyntaxHighlighter() override;

    static constexpr int colouredLineLength = 20000;

    // What is open at the end of a line; any other value (Qt's -1 for a line that
    // was never highlighted) counts as nothing open.
    enum BlockState {
        NothingOpen = 0,
        InsideComment = 1,
        InsidePhp = 2,
        InsidePhpComment = 3,
    };

protected:
    void highlightBlock(const QString &text) override;

    // Colours `text`, which starts at `offset` in the current line, with `rules`,
    // up to the end of the line's coloured part. The plan is built from the rules
    // on first use and gives the same colours as running every rule over the
    // text in list order.
    void applyRules(const QString &text, int offset, const QList<HighlightingRule> &rules,
                    RulePlan &plan);

    // setFormat within the coloured part of the current line.
    void colour(int start, int length, const QTextCharFormat &format);

    // Options for searching the current line, or any part of it, with
    // QRegularExpression::match. The engine checks the whole text for valid UTF-16
    // on every search, which made the searches for one delimiter after another
    // along a line of megabytes cost time growing with the square of its length;
    // the line is checked once instead.
    QRegularExpression::MatchOptions lineMatchOptions() const { return matchOptions; }

    // Makes the highlighter take none of its shortcuts: every rule over the text
    // one after the other through the regular expression engine, and every
    // delimiter searched for on every line. The slow reference that the planned
    // matching is checked against.
    void setReferencePass(bool reference);
    bool isReferencePass() const { return referencePass; }

    QList<HighlightingRule> highlightingRules;
    QRegularExpression commentStartExpression;
    QRegularExpression commentEndExpression;
    QTextCharFormat multiLineCommentFormat;
    bool multiLineCommentsEnabled = false;

private:
    // The start and the length of each multi-line comment in the current line,
    // in order; sets the block state. `mayOpen`: whether the line holds the
    // first character of a plain opening delimiter.
    using CommentSpans = QVarLengthArray<std::pair<int, int>, 4>;
    CommentSpans findMultiLineComments(const QString &text, bool mayOpen);
    // The start and the end of the first match of a comment delimiter in the
    // current line from `from` on, or -1 and -1.
    std::pair<int, int> findDelimiter(const QRegularExpression &expression, const QString &plain,
                                      const QString &text, int from) const;

    RulePlan rulePlan;
    RulePlan::Needs commentStartNeeds;
    QString commentStartText;
    QString commentEndText;
    bool delimitersRead = false;
    bool referencePass = false;
    int colouredEnd = 0;
    QRegularExpression::MatchOptions matchOptions;
};
