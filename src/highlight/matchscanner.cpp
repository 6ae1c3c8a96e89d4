#include "highlight/matchscanner.h"

#include <QVarLengthArray>

#include <algorithm>

namespace {

// Whether a pattern repeats a group or calls one, which makes the engine keep a
// frame per repetition, so that on a long enough stretch it runs out of stack.
// Errs towards yes: a parenthesis inside a character class counts too.
bool mayRunOutOfStack(const QString &pattern)
{
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\\')) {
            if (i + 1 < pattern.size() && pattern.at(i + 1) == QLatin1Char('g'))
                return true;
            ++i;
            continue;
        }
        const QChar next = i + 1 < pattern.size() ? pattern.at(i + 1) : QChar();
        if (c == QLatin1Char(')')
            && (next == QLatin1Char('*') || next == QLatin1Char('+') || next == QLatin1Char('{')))
            return true;
        if (c == QLatin1Char('(') && next == QLatin1Char('?') && i + 2 < pattern.size()) {
            const QChar kind = pattern.at(i + 2);
            if (kind == QLatin1Char('R') || kind == QLatin1Char('&') || kind == QLatin1Char('P')
                || kind.isDigit() || kind == QLatin1Char('+') || kind == QLatin1Char('-'))
                return true;
        }
    }
    return false;
}

} // namespace

void MatchScanner::forEachMatch(const QRegularExpression &pattern, const QString &text,
                                const MatchFound &found)
{
    const qsizetype size = text.size();
    const auto nextCharacter = [&text, size](qsizetype at) {
        if (at + 1 < size && text.at(at).isHighSurrogate() && text.at(at + 1).isLowSurrogate())
            return at + 2;
        return at + 1;
    };
    qsizetype from = 0;
    for (;;) {
        QRegularExpressionMatchIterator matches = pattern.globalMatch(text, from);
        qsizetype end = from;
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            found(int(match.capturedStart()), int(match.capturedLength()));
            end = match.capturedEnd();
        }
        // Only a repeated group takes the engine a frame of stack per repetition,
        // so any other pattern cannot have been given up on.
        if (!mayRunOutOfStack(pattern.pattern()) || end >= size)
            return;
        // In text that is not valid UTF-16 the engine finds nothing at all. Checked
        // here once, the text need not be checked again on each search below.
        if (!text.isValidUtf16())
            return;
        const auto unchecked = QRegularExpression::DontCheckSubjectStringMatchOption;
        // The search that ended the iteration began at `end`; a match object that is
        // not valid says that the engine gave up on it rather than found nothing.
        if (pattern.match(text, end, QRegularExpression::NormalMatch, unchecked).isValid())
            return;
        // The engine gave up on a piece that starts at or after `end`. Trying each
        // start on its own finds that piece, and the next match after it.
        qsizetype at = end;
        for (;;) {
            const QRegularExpressionMatch anchored
                = pattern.match(text, at, QRegularExpression::NormalMatch,
                                unchecked | QRegularExpression::AnchorAtOffsetMatchOption);
            if (anchored.isValid() && anchored.hasMatch() && at > end)
                break;
            at = nextCharacter(at);
            if (at > size)
                return;
        }
        from = at;
    }
}

void MatchScanner::forEachQuotedString(const QString &text, QStringView quotes,
                                       const MatchFound &found)
{
    // A search from a quote that fails to find the closing quote fails as well
    // from every quote of that kind that it passed: each one was escaped, so its
    // own search walks on in step with the first one. Those starts are skipped.
    QVarLengthArray<qsizetype, 4> failsBefore(quotes.size());
    std::fill(failsBefore.begin(), failsBefore.end(), 0);
    const qsizetype size = text.size();
    qsizetype position = 0;
    while (position < size) {
        // With one kind of quote, the quick search for one character finds the
        // next candidate.
        if (quotes.size() == 1) {
            position = text.indexOf(quotes.front(), position);
            if (position < 0)
                return;
        }
        const QChar quote = text.at(position);
        const qsizetype kind = quotes.indexOf(quote);
        if (kind < 0 || position < failsBefore[kind]) {
            ++position;
            continue;
        }
        qsizetype at = position + 1;
        bool closed = false;
        while (at < size) {
            const QChar c = text.at(at);
            if (c == quote) {
                closed = true;
                break;
            }
            if (c == QLatin1Char('\\')) {
                // "." takes any character but a line feed.
                if (at + 1 >= size || text.at(at + 1) == QLatin1Char('\n'))
                    break;
                at += 2;
            } else {
                ++at;
            }
        }
        if (closed) {
            found(int(position), int(at + 1 - position));
            position = at + 1;
        } else {
            failsBefore[kind] = at;
            ++position;
        }
    }
}
