#pragma once

#include <QTreeView>

#include <optional>

// The project tree's view. QTreeView finds a row's place among the rows it shows by walking
// them from the row it looked up last, so a key or a click that lands far away in a folder of
// a million entries walks the whole folder. With rows of one height this view finds places by
// bisecting instead wherever the keys and the clicks that move the current row ask for one.
class ProjectTreeView : public QTreeView
{
    Q_OBJECT

public:
    explicit ProjectTreeView(QWidget *parent = nullptr);

    // The index's place among the rows shown, counted from the first; -1 where it cannot be
    // found by bisecting, and the view looks it up as QTreeView does.
    int shownRowOf(const QModelIndex &index) const;

    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;

private:
    // Where the shown rows lie: each is `height` high, the first starts at `firstTop`, and
    // `x` lies in the tree's column.
    struct RowGrid
    {
        int x = 0;
        qint64 firstTop = 0;
        int height = 0;
    };

    struct RowPlace
    {
        int top = 0;
        int height = 0;
        int depth = 0;
        qint64 row = 0;
    };

    std::optional<RowGrid> rowGrid() const;
    QModelIndex rowAtHeight(const RowGrid &grid, qint64 y) const;
    QModelIndex rowAt(const RowGrid &grid, qint64 row) const;
    qint64 shownRowCount(const RowGrid &grid) const;
    std::optional<RowPlace> placeOf(const RowGrid &grid, const QModelIndex &index) const;
    std::optional<RowPlace> placeOf(const QModelIndex &index) const;
};
