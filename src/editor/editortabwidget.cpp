#include "editor/editortabwidget.h"

#include "editor/editortabbar.h"

EditorTabWidget::EditorTabWidget(QWidget *parent)
    : QTabWidget(parent)
{
    setTabBar(new EditorTabBar(this));
}

// Added one by one, each tab and each close button would lay out all tabs before it
// again, so a session of thousands of files would take minutes. Hidden tabs cost the
// layout next to nothing (see EditorTabBar), so the tabs are added hidden, each with its
// close button kept aside for when it is first on screen, and are shown together at the end.
int EditorTabWidget::addTabs(const QList<QWidget *> &pages, const QStringList &titles)
{
    const int first = count();
    if (pages.isEmpty())
        return first;

    auto *bar = static_cast<EditorTabBar *>(tabBar());
    bar->setAddingTabs(true);
    for (int i = 0; i < pages.size(); ++i) {
        const int index = addTab(pages.at(i), titles.value(i));
        bar->setTabVisible(index, false);
        bar->keepCloseButtonAside(index);
    }
    bar->setAddingTabs(false);
    for (int i = 0; i < pages.size(); ++i)
        bar->setTabVisible(first + i, true);
    return first;
}
