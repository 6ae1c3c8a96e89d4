#include "search/filesearchpanel.h"

FileSearchPanel::FileSearchPanel(QWidget *parent)
    : QWidget(parent)
{
    hide();
}

void FileSearchPanel::activate()
{
    show();
}
