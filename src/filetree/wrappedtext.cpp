/*
 * Copies a text piece by piece, cutting it at blanks, slashes, hyphens and newlines, and splits a
 * piece that the font metrics measure as too wide by bisecting for the longest start that fits.
 */
#include "filetree/wrappedtext.h"

#include <QFontMetrics>

namespace {

bool breaksLine(QChar character)
{
    return character == QLatin1Char(' ') || character == QLatin1Char('/')
        || character == QLatin1Char('-') || character == QLatin1Char('\n');
}

// The longest start of `run` that fits into `width`: at least one character, and never the
// first half of a surrogate pair alone.
qsizetype fittingLength(const QString &run, const QFontMetrics &metrics, int width)
{
    qsizetype low = 1;
    qsizetype high = run.size();
    while (low < high) {
        // Rounding up keeps middle above low: with low 3 and high 4, rounding down would try 3
        // again and never end.
        const qsizetype middle = (low + high + 1) / 2;
        if (metrics.horizontalAdvance(run.left(middle)) <= width)
            low = middle;
        else
            high = middle - 1;
    }
    // At low 1 there is nothing to step back to, so the whole pair is taken even if it is too
    // wide.
    if (low < run.size() && run.at(low - 1).isHighSurrogate())
        low = low > 1 ? low - 1 : low + 1;
    return low;
}

} // namespace

QString WrappedText::wrap(const QString &text, const QFontMetrics &metrics, int width)
{
    QString wrapped;
    wrapped.reserve(text.size());
    const auto appendRun = [&](QString run) {
        // Each pass takes at least one character off the run, so the loop ends even for a width of
        // zero.
        while (run.size() > 1 && metrics.horizontalAdvance(run) > width) {
            const qsizetype fit = fittingLength(run, metrics, width);
            wrapped += run.left(fit) + QLatin1Char('\n');
            run = run.mid(fit);
        }
        wrapped += run;
    };
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (breaksLine(text.at(i))) {
            appendRun(text.mid(runStart, i - runStart));
            wrapped += text.at(i);
            runStart = i + 1;
        }
    }
    appendRun(text.mid(runStart));
    return wrapped;
}
