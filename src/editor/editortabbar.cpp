#include "editor/editortabbar.h"

EditorTabBar::EditorTabBar(QWidget *parent)
    : QTabBar(parent)
{ }

// A hidden tab's close button is hidden with it and placed again when the tab is shown.
void EditorTabBar::initStyleOption(QStyleOptionTab *option, int tabIndex) const
{
    if (isTabVisible(tabIndex))
        QTabBar::initStyleOption(option, tabIndex);
}
