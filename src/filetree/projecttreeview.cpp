#include "filetree/projecttreeview.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QVarLengthArray>

#include <algorithm>
#include <limits>

namespace {

using RowPath = QVarLengthArray<int, 16>;

// The rows leading from the view's root down to index; empty if index is not below the root.
// The rows a tree shows are in the order of these paths compared word by word.
RowPath pathBelow(QModelIndex index, const QModelIndex &root)
{
    RowPath path;
    for (; index != root; index = index.parent()) {
        if (!index.isValid())
            return {};
        path.append(index.row());
    }
    std::reverse(path.begin(), path.end());
    return path;
}

} // namespace

ProjectTreeView::ProjectTreeView(QWidget *parent)
    : QTreeView(parent)
{ }

// With rows of one height QTreeView answers indexAt() by arithmetic, for any height, shown
// or not; the first row's height is the smallest step down from its top that reaches another
// row. Anything this cannot answer for sure is left to QTreeView.
std::optional<ProjectTreeView::RowGrid> ProjectTreeView::rowGrid() const
{
    if (!uniformRowHeights() || isRightToLeft() || !model() || header()->visualIndex(0) != 0
        || columnWidth(0) <= 0)
        return std::nullopt;
    RowGrid grid {columnViewportPosition(0), -qint64(verticalOffset()), 0};
    const QModelIndex first = rowAtHeight(grid, grid.firstTop);
    if (!first.isValid())
        return std::nullopt;
    constexpr int tallestRow = 1 << 12;
    int height = 1;
    while (height <= tallestRow && rowAtHeight(grid, grid.firstTop + height) == first)
        height *= 2;
    if (height > tallestRow)
        return std::nullopt;
    for (int low = height / 2 + 1; low < height;) {
        const int middle = low + (height - low) / 2;
        if (rowAtHeight(grid, grid.firstTop + middle) == first)
            low = middle + 1;
        else
            height = middle;
    }
    grid.height = height;
    return grid;
}

QModelIndex ProjectTreeView::rowAtHeight(const RowGrid &grid, qint64 y) const
{
    if (y < std::numeric_limits<int>::min() || y > std::numeric_limits<int>::max())
        return {};
    return indexAt(QPoint(grid.x, int(y)));
}

QModelIndex ProjectTreeView::rowAt(const RowGrid &grid, qint64 row) const
{
    return rowAtHeight(grid, grid.firstTop + row * grid.height);
}

qint64 ProjectTreeView::shownRowCount(const RowGrid &grid) const
{
    qint64 end = 1;
    while (rowAt(grid, end).isValid())
        end *= 2;
    qint64 low = end / 2;
    while (low < end) {
        const qint64 middle = low + (end - low) / 2;
        if (rowAt(grid, middle).isValid())
            low = middle + 1;
        else
            end = middle;
    }
    return end;
}

// Forty-odd steps for a million rows.
std::optional<ProjectTreeView::RowPlace> ProjectTreeView::placeOf(const RowGrid &grid,
                                                                  const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != model() || index.column() != 0
        || isFirstColumnSpanned(index.row(), index.parent()))
        return std::nullopt;
    const RowPath target = pathBelow(index, rootIndex());
    if (target.isEmpty())
        return std::nullopt;
    for (qint64 low = 0, end = shownRowCount(grid); low < end;) {
        const qint64 middle = low + (end - low) / 2;
        const QModelIndex found = rowAt(grid, middle);
        if (found == index)
            return RowPlace {int(grid.firstTop + middle * grid.height), grid.height,
                             int(target.size()) - 1, middle};
        if (found.isValid() && pathBelow(found, rootIndex()) < target)
            low = middle + 1;
        else
            end = middle;
    }
    return std::nullopt;
}

std::optional<ProjectTreeView::RowPlace> ProjectTreeView::placeOf(const QModelIndex &index) const
{
    const std::optional<RowGrid> grid = rowGrid();
    return grid ? placeOf(*grid, index) : std::nullopt;
}

int ProjectTreeView::shownRowOf(const QModelIndex &index) const
{
    const std::optional<RowPlace> place = placeOf(index);
    return place ? int(place->row) : -1;
}

QRect ProjectTreeView::visualRect(const QModelIndex &index) const
{
    const std::optional<RowPlace> place = placeOf(index);
    if (!place)
        return QTreeView::visualRect(index);
    const int indent = (place->depth + (rootIsDecorated() ? 1 : 0)) * indentation();
    return QRect(columnViewportPosition(0) + indent, place->top, columnWidth(0) - indent,
                 place->height);
}

// Only the hint every key and click uses is answered here; a row in a collapsed folder, which
// QTreeView expands first, and the other hints are left to QTreeView.
void ProjectTreeView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    bool shown = hint == EnsureVisible && index.isValid();
    for (QModelIndex parent = index.parent(); shown && parent.isValid() && parent != rootIndex();
         parent = parent.parent())
        shown = isExpanded(parent);
    const std::optional<RowPlace> place = shown ? placeOf(index) : std::nullopt;
    if (!place) {
        QTreeView::scrollTo(index, hint);
        return;
    }

    const QRect area = viewport()->rect();
    QScrollBar *bar = verticalScrollBar();
    const bool above = place->top < area.top() || place->height > area.height();
    const bool below = !above && place->top + place->height > area.height();
    if (verticalScrollMode() == ScrollPerItem) {
        if (above)
            bar->setValue(int(place->row));
        else if (below)
            bar->setValue(std::max(0, int(place->row) - area.height() / place->height + 1));
    } else if (above) {
        bar->setValue(bar->value() + place->top);
    } else if (below) {
        bar->setValue(bar->value() + place->top + place->height - 1 - area.height());
    }
    // QTreeView brings the start of the row's column into view, and the tree's column is the
    // first.
    horizontalScrollBar()->setValue(0);
}

// The moves up and down go where QTreeView's would, found from the grid of rows; a move onto
// a row that cannot be chosen, and the moves in and out of folders, are QTreeView's.
QModelIndex ProjectTreeView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = currentIndex();
    const std::optional<RowGrid> grid = rowGrid();
    const std::optional<RowPlace> place = grid ? placeOf(*grid, current) : std::nullopt;
    if (!place)
        return QTreeView::moveCursor(cursorAction, modifiers);

    const int page = viewport()->height();
    QModelIndex target;
    switch (cursorAction) {
    case MoveUp:
        target = place->row > 0 ? rowAt(*grid, place->row - 1) : current;
        break;
    case MoveDown:
        target = rowAt(*grid, place->row + 1);
        target = target.isValid() ? target : current;
        break;
    case MovePageUp:
        target = rowAtHeight(*grid, place->top - page);
        target = target.isValid() ? target : rowAt(*grid, 0);
        break;
    case MovePageDown:
        target = rowAtHeight(*grid, place->top + page);
        target = target.isValid() ? target : rowAt(*grid, shownRowCount(*grid) - 1);
        break;
    case MoveHome:
        target = rowAt(*grid, 0);
        break;
    case MoveEnd:
        target = rowAt(*grid, shownRowCount(*grid) - 1);
        break;
    default:
        break;
    }
    if (!target.isValid() || !(target.flags() & Qt::ItemIsEnabled))
        return QTreeView::moveCursor(cursorAction, modifiers);
    return target;
}

// A key or a click selects the one row under it, which QTreeView would look up again among
// all the rows shown.
void ProjectTreeView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    const QRect area = rect.normalized();
    const QModelIndex index = indexAt(area.topLeft());
    if (selectionModel() && !rect.isNull() && index.isValid()
        && index == indexAt(area.bottomRight()) && model()->columnCount(index.parent()) == 1) {
        selectionModel()->select(index, command);
        return;
    }
    QTreeView::setSelection(rect, command);
}
