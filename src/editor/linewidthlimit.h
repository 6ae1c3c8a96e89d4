#pragma once

#include <QFont>
#include <QString>
#include <QStringView>

// How long a line the text layout can still address. Its coordinates are fixed-point
// numbers with 6 bits of fraction in 32 bits, so they end a little past 2^25 pixels:
// beyond that a click and the caret land at the end of the line or of the text. A
// line is taken to fit when it would, with every character as wide as its widest
// character (a tab as wide as a whole tab stop), still end well before that.
class LineWidthLimit
{
public:
    LineWidthLimit(const QFont &font, qreal tabStopDistance);

    // The last pixel the layout can address, and the share of it a line may use:
    // the rest is the margin for what a sum of advances does not know (shaping,
    // fallback fonts that draw a character wider than it measures here).
    static constexpr qreal addressablePixels = 33554431.0;
    static constexpr qreal usableShare = 0.75;

    bool fits(QStringView line) const;
    // Whether `line` fits with its `length` characters from `from` replaced by `text`, which
    // ends no line: measured without putting the new line together.
    bool fitsReplacing(QStringView line, qsizetype from, qsizetype length, QStringView text) const;
    // Lines up to this long fit whatever they hold: no edit that leaves every line
    // this short or shorter needs measuring.
    qsizetype alwaysFitting() const { return alwaysFits; }
    // The length of the first line of `text` (lines end where LineBreak::endsLine says) that
    // does not fit, or -1 when every line fits.
    qsizetype firstTooLong(QStringView text) const;

private:
    qreal widestAdvance(QStringView line) const;

    QFont font;
    qreal tabStopDistance;
    // Lines up to this long fit whatever they hold, since no character is wider
    // than the widest glyph the font's size allows for, a tab stop aside.
    qsizetype alwaysFits = 0;
};
