#include "filetree/projecttreeview.h"

#include <QItemSelectionModel>

ProjectTreeView::ProjectTreeView(QWidget *parent)
    : QTreeView(parent)
{ }

// With a single row selected, letting go of the old row here, while the view still looks near
// it, leaves one walk to the new row: the selection and the current row then move from nothing
// to the new row instead of asking for the old one again after the jump.
QModelIndex ProjectTreeView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex target = QTreeView::moveCursor(cursorAction, modifiers);
    if (selectionMode() == SingleSelection && target.isValid() && target != currentIndex())
        selectionModel()->clear();
    return target;
}
