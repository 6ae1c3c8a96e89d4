#pragma once

#include <QTreeView>

// The project tree's view. QTreeView finds a row's place among the rows it shows by walking
// them from the row it looked up last; a key that jumps far in a folder of a million entries
// would otherwise walk the whole folder several times, looking up the old and the new row by
// turns.
class ProjectTreeView : public QTreeView
{
    Q_OBJECT

public:
    explicit ProjectTreeView(QWidget *parent = nullptr);

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
};
