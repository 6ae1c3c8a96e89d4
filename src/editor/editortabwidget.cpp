#include "editor/editortabwidget.h"

#include "editor/editortabbar.h"

EditorTabWidget::EditorTabWidget(QWidget *parent)
    : QTabWidget(parent)
{
    setTabBar(new EditorTabBar(this));
}

// Added one by one, each tab and each close button would lay out all tabs before it
// again, so a session of thousands of files would take minutes. Hidden tabs cost the
// layout next to nothing (see EditorTabBar), so the tabs are added hidden and without
// buttons, get their buttons while still hidden, and are shown together at the end.
int EditorTabWidget::addTabs(const QList<QWidget *> &pages, const QStringList &titles)
{
    const int first = count();
    if (pages.isEmpty())
        return first;

    const bool closable = tabsClosable();
    setTabsClosable(false);
    for (int i = 0; i < pages.size(); ++i) {
        const int index = addTab(pages.at(i), titles.value(i));
        tabBar()->setTabVisible(index, false);
    }
    setTabsClosable(closable);
    for (int i = 0; i < pages.size(); ++i)
        tabBar()->setTabVisible(first + i, true);
    return first;
}
