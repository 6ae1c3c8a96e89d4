/*
 * Gives each page a vertical layout without margins or spacing between its items.
 */
#include "editor/editortab.h"

#include <QVBoxLayout>

EditorTab::EditorTab(QWidget *parent)
    : QWidget(parent)
    , tabLayout(new QVBoxLayout(this))
{
    tabLayout->setContentsMargins(0, 0, 0, 0);
    tabLayout->setSpacing(0);
}
