#include "highlight/syntaxhighlighter.h"

SyntaxHighlighter::SyntaxHighlighter(QTextDocument *parent)
    : QSyntaxHighlighter(parent)
{ }

SyntaxHighlighter::~SyntaxHighlighter() = default;

void SyntaxHighlighter::setReferencePass(bool reference)
{
    referencePass = reference;
}

void SyntaxHighlighter::colour(int start, int length, const QTextCharFormat &format)
{
    if (start >= colouredEnd)
        return;
    setFormat(start, qMin(length, colouredEnd - start), format);
}

void SyntaxHighlighter::applyRules(const QString &text, int offset,
                                   const QList<HighlightingRule> &rules, RulePlan &plan)
{
    if (offset >= colouredEnd)
        return;
    // Only a line too long to colour whole is copied; a copy of the others would
    // cost two atomic reference counts on every line.
    const bool cut = offset + text.size() > colouredEnd;
    const QString shortened = cut ? text.left(colouredEnd - offset) : QString();
    const QString &coloured = cut ? shortened : text;
    const auto apply = [this, offset](int start, int length, const QTextCharFormat &format) {
        setFormat(offset + start, length, format);
    };
    if (referencePass) {
        RulePlan::runEachRule(coloured, rules, apply);
        return;
    }
    // The rules never change after construction, so the plan made for the
    // first line serves every later one.
    if (!plan.isBuilt())
        plan.build(rules);
    plan.run(coloured, rules, apply);
}

void SyntaxHighlighter::highlightBlock(const QString &text)
{
    colouredEnd = int(qMin(text.size(), qsizetype(colouredLineLength)));
    // A character cut in half would make the coloured part invalid text, in which
    // the engine finds nothing at all.
    if (colouredEnd < text.size() && colouredEnd > 0 && text.at(colouredEnd - 1).isHighSurrogate()
        && text.at(colouredEnd).isLowSurrogate())
        --colouredEnd;
    if (multiLineCommentsEnabled && !delimitersRead) {
        commentStartNeeds = RulePlan::needsOf(commentStartExpression);
        commentStartText = RulePlan::plainTextOf(commentStartExpression);
        commentEndText = RulePlan::plainTextOf(commentEndExpression);
        delimitersRead = true;
    }
    // Nearly every line holds no surrogate at all, which a plain loop over the
    // text tells much faster than the full check; the same loop tells whether
    // a plain opening delimiter may be in the line.
    const char16_t opening = commentStartText.isEmpty() ? 0 : commentStartText.front().unicode();
    // Counted rather than or-ed, which the compiler turns into vector code.
    int surrogates = 0;
    int openings = 0;
    const char16_t *characters = QStringView(text).utf16();
    const int size = int(text.size());
    for (int i = 0; i < size; ++i) {
        surrogates += (characters[i] & 0xF800) == 0xD800;
        openings += characters[i] == opening;
    }
    const bool mayOpen = openings > 0;
    matchOptions = surrogates == 0 || text.isValidUtf16()
        ? QRegularExpression::DontCheckSubjectStringMatchOption
        : QRegularExpression::NoMatchOption;
    if (!multiLineCommentsEnabled) {
        applyRules(text, 0, highlightingRules, rulePlan);
        return;
    }
    // The comments are found first but coloured last, over the rules' colours.
    // A comment over the whole coloured part of the line, as on every line
    // inside a long one, leaves nothing of those colours to work out.
    const CommentSpans comments = findMultiLineComments(text, mayOpen);
    const bool allComment = !referencePass && comments.size() == 1 && comments.front().first == 0
        && comments.front().second >= colouredEnd;
    if (!allComment)
        applyRules(text, 0, highlightingRules, rulePlan);
    for (const auto &[start, length] : comments)
        colour(start, length, multiLineCommentFormat);
}

std::pair<int, int> SyntaxHighlighter::findDelimiter(const QRegularExpression &expression,
                                                     const QString &plain, const QString &text,
                                                     int from) const
{
    // A delimiter that is plain text is found as such, except in text that is
    // not valid UTF-16, in which the engine finds nothing.
    if (!referencePass && !plain.isEmpty()
        && matchOptions.testFlag(QRegularExpression::DontCheckSubjectStringMatchOption)) {
        // Looking for the first character and comparing the rest is much quicker
        // on short lines than a general text search.
        const QStringView line(text);
        for (qsizetype at = line.indexOf(plain.front(), from); at >= 0;
             at = line.indexOf(plain.front(), at + 1)) {
            if (line.mid(at).startsWith(plain))
                return {int(at), int(at + plain.size())};
        }
        return {-1, -1};
    }
    const QRegularExpressionMatch match
        = expression.match(text, from, QRegularExpression::NormalMatch, matchOptions);
    if (!match.hasMatch())
        return {-1, -1};
    return {int(match.capturedStart()), int(match.capturedEnd())};
}

SyntaxHighlighter::CommentSpans SyntaxHighlighter::findMultiLineComments(const QString &text,
                                                                         bool mayOpen)
{
    setCurrentBlockState(NothingOpen);
    CommentSpans comments;
    int start = 0;
    if (previousBlockState() != InsideComment) {
        // Most lines hold no opening delimiter; this spares them the search.
        if (!referencePass
            && (commentStartText.isEmpty() ? !RulePlan::mayMatch(text, commentStartNeeds)
                                           : !mayOpen))
            return comments;
        const int opening = findDelimiter(commentStartExpression, commentStartText, text, 0).first;
        if (opening < 0)
            return comments;
        start = opening;
    }
    for (;;) {
        const int closingEnd
            = findDelimiter(commentEndExpression, commentEndText, text, start).second;
        int length = 0;
        if (closingEnd >= 0) {
            length = closingEnd - start;
        } else {
            setCurrentBlockState(InsideComment);
            length = int(text.size()) - start;
        }
        comments.append({start, length});
        if (closingEnd < 0)
            return comments;
        // Delimiters that can match the empty string would otherwise find the
        // same empty comment at the same place forever: a comment that covers
        // nothing lets the search for the next one begin a character later.
        const int next = length > 0 ? start + length : start + 1;
        if (next > text.size())
            return comments;
        const int opening
            = findDelimiter(commentStartExpression, commentStartText, text, next).first;
        if (opening < 0)
            return comments;
        start = opening;
    }
}
