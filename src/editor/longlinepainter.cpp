/*
 * Repaints long single-row lines by laying out only the characters near the painted rectangle and
 * drawing them at the offset they have in the whole line. Each row is first cut down to a piece
 * whose formats and selections are rebased to the piece's start; only when every row has given one
 * is anything drawn. Where the full layout holds glyphs it supplies the positions, otherwise they
 * are summed up from character advances.
 */
#include "editor/longlinepainter.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

LongLinePainter::LongLinePainter(const QAbstractTextDocumentLayout::PaintContext &context,
                                 QFont font, int cursorWidth)
    : context(context)
    , font(std::move(font))
    , cursorWidth(cursorWidth)
{ }

bool LongLinePainter::pieceInReach(const Row &row, const QRect &rect, Piece &piece) const
{
    const QTextBlock &line = row.block;
    const QTextLayout *layout = line.layout();
    int from = 0;
    int to = 0;
    qreal x = 0;
    if (row.laidOut) {
        const QTextLine textRow = layout->lineAt(0);
        const qreal left = row.origin.x();
        // A few characters more on each side, for glyphs that reach beyond their advance.
        from = textRow.xToCursor(rect.left() - left);
        // QRect::right() is the last pixel inside the rectangle, so its edge lies one further.
        to = textRow.xToCursor(rect.right() + 1 - left);
        for (int i = 0; i < 4; ++i) {
            from = layout->previousCursorPosition(from);
            to = layout->nextCursorPosition(to);
        }
        x = textRow.cursorToX(from);
    } else {
        measuredReach(row, rect, from, to, x);
    }
    piece = Piece {row, from, to, x, line.text().mid(from, to - from), {}, {}};
    for (const QChar c : std::as_const(piece.text)) {
        const QChar::Direction direction = c.direction();
        if (c == QLatin1Char('\t') || direction == QChar::DirR || direction == QChar::DirAL
            || direction == QChar::DirRLE || direction == QChar::DirRLO
            || direction == QChar::DirRLI)
            return false;
    }
    // Ranges come in positions of the whole line and go out relative to the piece: with `from` 120
    // and `to` 200, a range at 100 of length 30 becomes start 0, length 10. One that misses the
    // piece is dropped.
    const auto clipped = [from, to](int start, int length, const QTextCharFormat &format,
                                    QList<QTextLayout::FormatRange> &into) {
        const int first = qMax(start, from);
        const int last = qMin(start + length, to);
        if (first < last)
            into.append({first - from, last - first, format});
    };
    for (const QTextLayout::FormatRange &range : layout->formats())
        clipped(range.start, range.length, range.format, piece.formats);
    const int position = line.position();
    for (const QAbstractTextDocumentLayout::Selection &selection : context.selections) {
        // This tint spans the full width of the row, which a format range over the piece's
        // characters cannot show.
        if (selection.format.boolProperty(QTextFormat::FullWidthSelection)
            && line.contains(selection.cursor.position()))
            return false;
        // Selections count from the start of the document. One that begins in an earlier block
        // gives a negative start here, which the clipping raises to the piece's.
        const int start = selection.cursor.selectionStart() - position;
        const int end = selection.cursor.selectionEnd() - position;
        if (end > start)
            clipped(start, end - start, selection.format, piece.selections);
    }
    return true;
}

void LongLinePainter::measuredReach(const Row &row, const QRect &rect, int &from, int &to,
                                    qreal &x) const
{
    const QFontMetricsF metrics(font);
    const QTextDocument *text = row.block.document();
    const int start = row.block.position();
    // The block's length includes its closing separator, which is not drawn.
    const int length = row.block.length() - 1;
    // Where the row starts in the layout (its margin) is known without shaping it. A few
    // characters more on each side, for glyphs that reach beyond their advance.
    const qreal lineX = row.block.layout()->lineAt(0).x();
    const qreal left = rect.left() - row.origin.x() - lineX - 4 * metrics.maxWidth();
    const qreal right = rect.right() + 1 - row.origin.x() - lineX + 4 * metrics.maxWidth();
    // The line is walked from its start, but no further than the right edge of what is
    // painted; one advance is measured for each character that turns up.
    QHash<char32_t, qreal> advances;
    // Sets `units` to the UTF-16 units the character takes, 2 for a surrogate pair, so that the
    // walk does not stop between the halves. A lone surrogate is measured as one unit.
    const auto advanceAt = [&](int at, int &units) {
        const QChar c = text->characterAt(start + at);
        units = 1;
        char32_t code = c.unicode();
        if (c.isHighSurrogate() && at + 1 < length) {
            const QChar low = text->characterAt(start + at + 1);
            if (low.isLowSurrogate()) {
                code = QChar::surrogateToUcs4(c, low);
                units = 2;
            }
        }
        auto known = advances.constFind(code);
        if (known != advances.constEnd())
            return *known;
        const qreal advance = units == 2 ? metrics.horizontalAdvance(QString::fromUcs4(&code, 1))
                                         : metrics.horizontalAdvance(c);
        advances.insert(code, advance);
        return advance;
    };
    // A tab before the piece moves the rest to its stop (one in it leaves the piece to Qt).
    const qreal tabStop = row.block.layout()->textOption().tabStopDistance();
    // Gives the x behind the character at `position`. With stops every 40, a tab at 95 leads to
    // 120, and one at exactly 80 leads to 120 as well, a whole stop on.
    const auto after = [&](qreal at, int position, int &units) {
        if (tabStop > 0 && text->characterAt(start + position) == QLatin1Char('\t')) {
            units = 1;
            return (std::floor(at / tabStop) + 1) * tabStop;
        }
        return at + advanceAt(position, units);
    };
    qreal at = 0;
    int position = 0;
    int units = 1;
    // Stops at the first character that ends beyond `left`, with `at` still its left edge. With
    // advances of 10 and `left` at 35, the walk ends at position 3 and 30 pixels.
    for (qreal next; position < length && (next = after(at, position, units)) <= left;
         position += units)
        at = next;
    from = position;
    x = lineX + at;
    // A character that starts at or before `right` still belongs to the piece, even when the edge
    // cuts it.
    while (position < length && at <= right) {
        at = after(at, position, units);
        position += units;
    }
    to = position;
}

bool LongLinePainter::paint(QPaintDevice *device, const QRect &rect, const QList<Row> &rows) const
{
    QList<Piece> pieces;
    for (const Row &row : rows) {
        Piece piece;
        if (!pieceInReach(row, rect, piece))
            return false;
        pieces.append(piece);
    }

    QPainter painter(device);
    painter.setClipRect(rect);
    painter.setPen(context.palette.text().color());
    for (const Piece &piece : std::as_const(pieces)) {
        const QTextLayout *layout = piece.row.block.layout();
        const QTextLine row = layout->lineAt(0);
        QTextLayout part(piece.text, font);
        part.setTextOption(layout->textOption());
        part.setFormats(piece.formats);
        part.beginLayout();
        QTextLine partRow = part.createLine();
        partRow.setLineWidth(row.width());
        // The x is 0 because the offset within the line comes with `at` below; the y keeps the
        // row's place in its block.
        partRow.setPosition(QPointF(0, row.y()));
        part.endLayout();
        // Drawn where its first character stands in the whole line.
        const QPointF at(piece.row.origin.x() + piece.x, piece.row.origin.y());
        part.draw(&painter, at, piece.selections, rect);
        // Both ends count: a caret at the end of the line stands behind its last character. With a
        // negative cursor position no caret is drawn.
        const int caret = context.cursorPosition - piece.row.block.position();
        if (context.cursorPosition >= 0 && caret >= piece.from && caret <= piece.to)
            part.drawCursor(&painter, at, caret - piece.from, cursorWidth);
    }
    return true;
}
