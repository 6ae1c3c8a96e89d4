#include "search/searchpanel.h"

SearchPanel::SearchPanel(QWidget *parent)
    : QWidget(parent)
{
    hide();
}

void SearchPanel::setEditor(CodeEditor *e)
{
    editor = e;
}

void SearchPanel::activate()
{
    show();
}
