#include "editor/longlinepainter.h"

#include <QPainter>
#include <QTextLayout>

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
    const QTextLine textRow = layout->lineAt(0);
    const qreal left = row.origin.x();
    // A few characters more on each side, for glyphs that reach beyond their advance.
    int from = textRow.xToCursor(rect.left() - left);
    int to = textRow.xToCursor(rect.right() + 1 - left);
    for (int i = 0; i < 4; ++i) {
        from = layout->previousCursorPosition(from);
        to = layout->nextCursorPosition(to);
    }
    piece = Piece {row, from, to, line.text().mid(from, to - from), {}, {}};
    for (const QChar c : std::as_const(piece.text)) {
        const QChar::Direction direction = c.direction();
        if (c == QLatin1Char('\t') || direction == QChar::DirR || direction == QChar::DirAL
            || direction == QChar::DirRLE || direction == QChar::DirRLO
            || direction == QChar::DirRLI)
            return false;
    }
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
        if (selection.format.boolProperty(QTextFormat::FullWidthSelection)
            && line.contains(selection.cursor.position()))
            return false;
        const int start = selection.cursor.selectionStart() - position;
        const int end = selection.cursor.selectionEnd() - position;
        if (end > start)
            clipped(start, end - start, selection.format, piece.selections);
    }
    return true;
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
        partRow.setPosition(QPointF(0, row.y()));
        part.endLayout();
        // Drawn where its first character stands in the whole line.
        const QPointF at(piece.row.origin.x() + row.cursorToX(piece.from), piece.row.origin.y());
        part.draw(&painter, at, piece.selections, rect);
        const int caret = context.cursorPosition - piece.row.block.position();
        if (context.cursorPosition >= 0 && caret >= piece.from && caret <= piece.to)
            part.drawCursor(&painter, at, caret - piece.from, cursorWidth);
    }
    return true;
}
