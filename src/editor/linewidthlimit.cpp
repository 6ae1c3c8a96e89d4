#include "editor/linewidthlimit.h"

#include "core/linebreak.h"

#include <QFontMetricsF>
#include <QSet>

#include <bitset>

LineWidthLimit::LineWidthLimit(const QFont &font, qreal tabStopDistance)
    : font(font)
    , tabStopDistance(tabStopDistance)
{
    // The widest characters of any font are a few em wide (ligature-like signs such as
    // U+FDFD); eight em is beyond every one of them.
    const QFontMetricsF metrics(font);
    const qreal widestPossible
        = qMax(qMax(tabStopDistance, metrics.maxWidth()), 8 * metrics.height());
    alwaysFits = qsizetype(addressablePixels * usableShare / qMax(widestPossible, 1.0));
}

qreal LineWidthLimit::widestAdvance(QStringView line) const
{
    const QFontMetricsF metrics(font);
    qreal widest = 0;
    // A minified line of megabytes is made of a few dozen characters; each is
    // measured once.
    std::bitset<0x10000> seen;
    QSet<char32_t> seenBeyond;
    const qsizetype size = line.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('\t')) {
            widest = qMax(widest, tabStopDistance);
            continue;
        }
        if (c.isHighSurrogate() && i + 1 < size && line.at(i + 1).isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(c, line.at(i + 1));
            if (!seenBeyond.contains(code)) {
                seenBeyond.insert(code);
                widest = qMax(widest, metrics.horizontalAdvance(line.mid(i, 2).toString()));
            }
            ++i;
            continue;
        }
        if (seen.test(c.unicode()))
            continue;
        seen.set(c.unicode());
        widest = qMax(widest, metrics.horizontalAdvance(c));
    }
    return widest;
}

bool LineWidthLimit::fits(QStringView line) const
{
    if (line.size() <= alwaysFits)
        return true;
    return qreal(line.size()) * widestAdvance(line) <= addressablePixels * usableShare;
}

bool LineWidthLimit::fitsReplacing(QStringView line, qsizetype from, qsizetype length,
                                   QStringView text) const
{
    const qsizetype size = line.size() - length + text.size();
    if (size <= alwaysFits)
        return true;
    const qreal widest
        = qMax(qMax(widestAdvance(line.left(from)), widestAdvance(line.mid(from + length))),
               widestAdvance(text));
    return qreal(size) * widest <= addressablePixels * usableShare;
}

qsizetype LineWidthLimit::firstTooLong(QStringView text) const
{
    // Most lines are far too short to matter; only a stretch between line feeds that
    // is long enough is split at the other line ends and measured.
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        if (end - start > alwaysFits) {
            qsizetype lineStart = start;
            for (qsizetype at = start; at <= end; ++at) {
                if (at < end && !LineBreak::endsLine(text.at(at).unicode()))
                    continue;
                const QStringView line = text.mid(lineStart, at - lineStart);
                if (!fits(line))
                    return line.size();
                lineStart = at + 1;
            }
        }
        start = end + 1;
    }
    return -1;
}
