#pragma once

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QTextBlock>

class QPaintDevice;

// Draws the part of long one-row lines that a repaint reaches. Qt draws every glyph of a
// line whatever small area is repainted, which on a line of megabytes costs most of a
// caret blink; this draws only the characters in reach, where they stand in the whole
// line, with their colours, the selections and the caret.
class LongLinePainter
{
public:
    struct Row
    {
        QTextBlock block;
        // Where the block's layout starts on the viewport.
        QPointF origin;
        // Whether the layout keeps the line's glyphs and can tell where each character
        // stands. A line wider than it can address keeps none (they would take hundreds of
        // megabytes), and asking it would shape all of the line: its characters are placed
        // by their advances, as a line laid out without shaping would place them.
        bool laidOut = true;
    };

    LongLinePainter(const QAbstractTextDocumentLayout::PaintContext &context, QFont font,
                    int cursorWidth);

    // Draws `rows`, the blocks `rect` meets, and says whether it could: a tab (whose stop
    // depends on all the text before it), right-to-left text (which reorders what is drawn
    // where) or the current-line tint in reach leave the drawing to Qt.
    bool paint(QPaintDevice *device, const QRect &rect, const QList<Row> &rows) const;

private:
    struct Piece
    {
        Row row;
        int from;
        int to;
        // Where the piece starts in its line.
        qreal x;
        QString text;
        QList<QTextLayout::FormatRange> formats;
        QList<QTextLayout::FormatRange> selections;
    };

    bool pieceInReach(const Row &row, const QRect &rect, Piece &piece) const;
    // The characters of a line that `rect` meets, found by their advances alone.
    void measuredReach(const Row &row, const QRect &rect, int &from, int &to, qreal &x) const;

    QAbstractTextDocumentLayout::PaintContext context;
    QFont font;
    int cursorWidth;
};
